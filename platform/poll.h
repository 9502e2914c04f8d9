// The one polling point under every loop of the programs. What ran at interrupt time on the PC runs
// in here: host events (keys, pointer reports and the driver's handler), the timer-tick routine,
// the serial line's transfers, and presenting the screen; when nothing at all is going on, a short
// wait in the OS.
#pragma once

#include <cstdint>

namespace platform {

void Poll();

// When Poll last saw bytes arrive on the line, in NowMs() time (0 before any).
uint64_t LastArrivalMs();

}  // namespace platform
