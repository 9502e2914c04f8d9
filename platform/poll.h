// The one polling point under every loop of the programs. What ran at interrupt time on the PC runs
// in here: host events (keys, pointer reports and the driver's handler), the timer-tick routine,
// the serial line's transfers, and presenting the screen. When nothing new has happened since the
// last call, it waits in the OS until something does (a key, a pointer report, a byte, a tick, a
// frame or a quit request), so that a loop that leaves input unread costs no CPU either.
#pragma once

#include <cstdint>

namespace platform {

void Poll();

// Something a loop may act on: a key or a pointer report has come, or the program has taken a key,
// a received byte or a mouse event (so that it may have more to take). The next Poll does not wait.
void NoteActivity();

// When Poll last saw bytes arrive on the line, in NowMs() time (0 before any).
uint64_t LastArrivalMs();

}  // namespace platform
