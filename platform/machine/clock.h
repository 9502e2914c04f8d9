// Time as the PC keeps it: the timer tick (18.2 a second) counted since start and since midnight,
// the routine hooked onto the tick, and the millisecond clock under them, real or (for tests)
// stepped.
#pragma once

#include <cstdint>

namespace platform {

// The PIT's rate: 1193182 / 65536 ticks a second, about 54.9 ms a tick.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// Milliseconds since the program started, on the clock in use.
uint64_t NowMs();
// The same in microseconds: NowMs() is NowUs() / 1000.
uint64_t NowUs();
// Timer ticks since the program started, as a 32-bit count.
uint32_t TickCount();
// Timer ticks since the program started as the clock's last reading has them (the stepped clock as
// it stands): for what runs in every pass of a loop, as on the PC it read the count the timer
// interrupt kept. The polling point reads the clock often enough while a loop runs.
uint32_t LastTickCount();
// Timer ticks since midnight, as the BIOS counts them.
uint32_t TicksSinceMidnight();

// Tests: a stepped clock that stands still until advanced; `start_ms_since_midnight` places it in
// the day.
void UseSteppedClock(uint64_t start_ms_since_midnight = 0);
void AdvanceClock(uint64_t ms);
void UseRealClock();
bool ClockIsStepped();

// The timer-tick hook: the routine Poll calls once for every tick that has passed. Returns the
// routine installed before (nullptr for none). `needed`, when given, says whether the routine can
// do anything at the coming ticks: while it says no, an idle wait sleeps past ticks, and they are
// all run on waking (so a routine that then does nothing is called as often, only later). Without
// it every tick wakes the program.
using TickRoutine = void (*)();
using TickNeed = bool (*)();
TickRoutine SetTickRoutine(TickRoutine routine, TickNeed needed = nullptr);
TickRoutine GetTickRoutine();
// Whether a wait must end at the next tick: a routine is hooked and needs it.
bool TicksNeeded();
// The first moment (NowMs) at which TickCount() is `tick`.
uint64_t MsAtTick(uint32_t tick);
// Calls the hooked routine once for each tick passed since the last call; part of Poll. Returns
// whether it ran.
bool RunDueTicks();
// The same, with the time already read (a read of the clock costs as much as a short pass).
bool RunDueTicks(uint64_t now_ms);
// Milliseconds until the next tick is due.
int MsToNextTick();
int MsToNextTick(uint64_t now_ms);

}  // namespace platform
