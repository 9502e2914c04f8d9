// The one polling point under every loop of the programs. What ran at interrupt time on the PC runs
// in here: host events (keys, pointer reports and the driver's handler), the timer-tick routine,
// the serial line's transfers, and presenting the screen; when nothing at all is going on, a short
// wait in the OS.
#pragma once

#include <cstdint>

namespace platform {

void Poll();

// The program's own queue of device events (the mouse library's ring, filled by the driver's
// handler) lies above the platform; while `check` says it holds events, Poll does not wait, since
// the program is about to take one. nullptr: no such queue.
using PendingEventsCheck = bool (*)();
void SetPendingEventsCheck(PendingEventsCheck check);

// When Poll last saw bytes arrive on the line, in NowMs() time (0 before any).
uint64_t LastArrivalMs();

}  // namespace platform
