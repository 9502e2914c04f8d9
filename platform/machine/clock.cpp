#include "platform/machine/clock.h"

#include <chrono>
#include <ctime>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace platform {

namespace {

constexpr uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

// A steady clock in microseconds. In the browser the loops read it on nearly every pass, and the
// page's own clock (performance.now) read at once costs two thirds of what the C library's way to
// it does (clock_gettime, whose page side writes its answer into the program's memory).
uint64_t SteadyUs() {
#ifdef __EMSCRIPTEN__
  return uint64_t(emscripten_get_now() * 1000.0);
#else
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
#endif
}

struct ClockState {
  bool stepped = false;
  uint64_t stepped_ms = 0;
  uint64_t start_ms_since_midnight = 0;
  uint64_t start_us = SteadyUs();
  TickRoutine routine = nullptr;
  TickNeed needed = nullptr;
  uint32_t ticks_run = 0;     // ticks for which the routine has been called
  uint64_t last_read_us = 0;  // what the real clock read last
};

ClockState& State() {
  static ClockState state = [] {
    ClockState s;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    s.start_ms_since_midnight =
        (uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
    return s;
  }();
  return state;
}

uint32_t MsToTicks(uint64_t ms) {
  return static_cast<uint32_t>(ms * kTicksPerSecond / 1000.0);
}

}  // namespace

uint64_t NowMs() {
  return NowUs() / 1000;
}

uint64_t NowUs() {
  ClockState& s = State();
  if (s.stepped) return s.stepped_ms * 1000;
  s.last_read_us = SteadyUs() - s.start_us;
  return s.last_read_us;
}

uint32_t TickCount() {
  return MsToTicks(NowMs());
}

uint32_t LastTickCount() {
  const ClockState& s = State();
  // Asked on every pass of a loop, for the same millisecond a hundred times over.
  static uint64_t last_ms = 0;
  static uint32_t last_ticks = 0;
  const uint64_t ms = s.stepped ? s.stepped_ms : s.last_read_us / 1000;
  if (ms != last_ms) {
    last_ms = ms;
    last_ticks = MsToTicks(ms);
  }
  return last_ticks;
}

uint32_t TicksSinceMidnight() {
  return MsToTicks((State().start_ms_since_midnight + NowMs()) % kMsPerDay);
}

void UseSteppedClock(uint64_t start_ms_since_midnight) {
  ClockState& s = State();
  s.stepped = true;
  s.stepped_ms = 0;
  s.start_ms_since_midnight = start_ms_since_midnight;
  s.ticks_run = 0;
}

void AdvanceClock(uint64_t ms) {
  State().stepped_ms += ms;
}

void UseRealClock() {
  ClockState& s = State();
  s.stepped = false;
  s.start_us = SteadyUs();
  s.ticks_run = 0;
  s.last_read_us = 0;
}

bool ClockIsStepped() {
  return State().stepped;
}

TickRoutine SetTickRoutine(TickRoutine routine, TickNeed needed) {
  ClockState& s = State();
  TickRoutine previous = s.routine;
  if (previous == nullptr) s.ticks_run = TickCount();  // a new hook does not get the past ticks
  s.routine = routine;
  s.needed = needed;
  return previous;
}

bool TicksNeeded() {
  const ClockState& s = State();
  return s.routine != nullptr && (s.needed == nullptr || s.needed());
}

uint64_t MsAtTick(uint32_t tick) {
  // A clock asks for the same tick on every pass until it shows the next second.
  static uint32_t last_tick = 0;
  static uint64_t last_ms = 0;
  if (tick == last_tick) return last_ms;
  // The smallest ms with MsToTicks(ms) >= tick, found from an estimate a step or two off.
  uint64_t ms = uint64_t(double(tick) * 1000.0 / kTicksPerSecond);
  while (ms > 0 && MsToTicks(ms - 1) >= tick) --ms;
  while (MsToTicks(ms) < tick) ++ms;
  last_tick = tick;
  last_ms = ms;
  return ms;
}

TickRoutine GetTickRoutine() {
  return State().routine;
}

bool RunDueTicks() {
  return RunDueTicks(NowMs());
}

bool RunDueTicks(uint64_t now_ms) {
  ClockState& s = State();
  const uint32_t now = MsToTicks(now_ms);
  if (s.routine == nullptr) {
    s.ticks_run = now;
    return false;
  }
  bool ran = false;
  while (s.ticks_run != now) {
    ++s.ticks_run;
    if (s.routine != nullptr) {
      s.routine();
      ran = true;
    }
  }
  return ran;
}

int MsToNextTick() {
  return MsToNextTick(NowMs());
}

int MsToNextTick(uint64_t now) {
  const uint64_t next_tick_ms =
      static_cast<uint64_t>((MsToTicks(now) + 1) * 1000.0 / kTicksPerSecond) + 1;
  return next_tick_ms > now ? static_cast<int>(next_tick_ms - now) : 0;
}

}  // namespace platform
