// The one polling point under every loop of the programs. What ran at interrupt time on the PC runs
// in here: host events (keys, pointer reports and the driver's handler), the timer-tick routine,
// the serial line's transfers, and presenting the screen. When nothing new has happened since the
// last call, it waits in the OS until something does (a key, a pointer report, a byte, a tick, a
// frame or a quit request), so that a loop that leaves input unread costs no CPU either.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/activity.h"

namespace platform {

void Poll();

// What Poll moves besides the host's events and the ticks: the serial kit's lines. The kit hands
// them over when a port opens, as the kit sits below the polling point (its operations poll).
struct LinePump {
  // Moves bytes between the lines and the rings; whether anything arrived.
  bool (*move)(bool after_wait) = nullptr;
  // Appends what an idle wait is to wake on; returns the milliseconds to the next thing due.
  int (*append_wait_fds)(std::vector<int>& read_fds) = nullptr;
};
void SetLinePump(LinePump pump);

// Asks that the next idle wait end by NowMs() == `ms` at the latest: for what a loop must do at a
// time of its own (a clock's next second). Asked again in each pass; a wait forgets it.
void WakeBy(uint64_t ms);

// While a loop works off a burst, taking something in every pass, most calls of Poll return at once
// without looking at anything (the host's events, the ticks, the line, a present): this many of
// the next calls would. Keys, pointer reports, received bytes, notices and captures all come in a
// look, so a loop may do the work of that many passes in one and account for their calls with
// SkipPolls, and what anyone sees is what those passes made one by one would have shown.
int PollsWithoutLook();
void SkipPolls(int count);

// When Poll last saw bytes arrive on the line, in NowMs() time (0 before any).
uint64_t LastArrivalMs();

}  // namespace platform
