#include "platform/machine/poll.h"

#include <algorithm>
#include <vector>

#include "platform/machine/clock.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"

namespace platform {

namespace {

constexpr uint64_t kFrameIntervalMs = 16;
// Frames come one a frame interval on average, but a few may come closer together after a pause:
// a clock's second presented just before a key or a press must not hold the answer's frame back
// by most of a frame, while drawing that goes on still shows at the frame rate. The credit for
// frames grows with time up to this many intervals, and each frame takes one.
constexpr uint64_t kFramesOfCredit = 2;
// The longest wait in the OS. A key or a byte ends the wait at once (the host waits on the window
// system's connection and the line), and whatever is due at a time says so (a tick a routine
// needs, a script's step, a cursor blink, a frame, WakeBy), so this only bounds a wait that nothing
// asked to end; the fewer wake-ups, the less an idle client costs.
constexpr int kMaxWaitMs = 1000;
// A loop polls a few times in each pass (the mouse, the keys, the line), and one that took
// something in its last pass may take more in this one; a wait comes only after this many calls in
// a row have seen nothing new, more than any loop makes in one pass.
constexpr int kQuietCallsBeforeWait = 8;
// While the program works off a burst (it took something since the last look), a call only counts
// and most calls return at once: a look (the clock read, the host's events, the ticks, the line, a
// present) costs as much as a pass that takes one byte. The number of calls between two looks
// adapts so that a look comes about this often; what a look finds then waits no longer than the
// work of a pass or two would have held it anyway.
constexpr uint64_t kLookIntervalUs = 100;
constexpr int kMostCallsBetweenLooks = 1024;
constexpr int kCallsInAPass = 4;

struct PollState {
  uint64_t presented_generation = 0;
  uint64_t last_present_ms = 0;
  // The frame credit in milliseconds, as it stood at last_present_ms.
  uint64_t frame_credit_ms = 0;
  uint64_t last_events_ms = ~0ull;
  bool events_due = true;
  uint64_t last_arrival_ms = 0;
  // ActivityCount when the last Poll looked.
  uint64_t seen_activity = 0;
  LinePump line;
  int quiet_calls = 0;
  std::vector<int> wait_fds;
  uint64_t wake_by_ms = UINT64_MAX;
  // ActivityCount at the last look, when it was (NowUs) and the calls left before the next one.
  uint64_t activity_at_look = 0;
  uint64_t last_look_us = 0;
  int calls_between_looks = 1;
  int calls_to_look = 0;
  // ActivityCount at the last call, and the calls since it changed.
  uint64_t activity_at_call = 0;
  int calls_without_activity = 0;
};

// Not a function's static: the calls of every pass would check that it was made. (Not constinit:
// the browser build's library has no constant-initialised vector.)
PollState state;
PollState& State() {
  return state;
}

// How many calls the next look comes after: more while looks come too often for the work done
// between them, fewer when too seldom. A stepped clock stands still between a test's steps, so
// there every call looks.
void PaceLooks(PollState& s, uint64_t now_us) {
  const uint64_t since = now_us - s.last_look_us;
  s.last_look_us = now_us;
  const bool burst = ActivityCount() != s.activity_at_look;
  s.activity_at_look = ActivityCount();
  if (!burst || ClockIsStepped()) {
    s.calls_between_looks = 1;
  } else if (since < kLookIntervalUs / 2) {
    s.calls_between_looks = std::min(2 * s.calls_between_looks, kMostCallsBetweenLooks);
  } else if (since > 2 * kLookIntervalUs) {
    s.calls_between_looks = std::max(s.calls_between_looks / 2, 1);
  }
  s.calls_to_look = s.calls_between_looks - 1;
}

uint64_t FrameCredit(const PollState& s, uint64_t now) {
  return std::min(s.frame_credit_ms + (now - s.last_present_ms),
                  kFramesOfCredit * kFrameIntervalMs);
}
uint64_t MsToNextFrame(const PollState& s, uint64_t now) {
  const uint64_t credit = FrameCredit(s, now);
  return credit >= kFrameIntervalMs ? 0 : kFrameIntervalMs - credit;
}

// What a call of Poll does when it looks.
// Kept out of line: the calls that only count then need none of its set-up.
[[gnu::noinline]] void Look() {
  PollState& s = State();
  Host& host = TheHost();
  const uint64_t now_us = NowUs();
  const uint64_t now = now_us / 1000;
  PaceLooks(s, now_us);

  // Taking a window system's events costs a round trip; once a millisecond is plenty, and at once
  // after a wait, which is when something new may have come.
  if (s.events_due || now != s.last_events_ms || host.TakeEventsIsCheap()) {
    host.TakeEvents();
    s.last_events_ms = now;
  }
  if (RunDueTicks(now)) NoteActivity();
  const bool after_wait = s.events_due;
  s.events_due = false;
  // After a wait the program has taken nothing for a while, so whatever woke it is read at once.
  if (s.line.move != nullptr && s.line.move(after_wait)) {
    s.last_arrival_ms = now;
    NoteActivity();
  }

  // Only a present looks at the pixels: what the graphics library holds back waits till then.
  const Display& display = DisplayAsDrawn();
  const bool drawn = display.generation != 0;
  bool changed = display.generation != s.presented_generation || host.NeedsRefresh(now);
  if (drawn && changed && MsToNextFrame(s, now) == 0) {
    host.Present(TheDisplay());
    s.presented_generation = display.generation;
    s.frame_credit_ms = FrameCredit(s, now) - kFrameIntervalMs;
    s.last_present_ms = now;
    changed = false;  // a frame is due again only once something changes
  }

  // A key or a byte left unread is no reason to stay awake: only what is new is. A loop that takes
  // input notes it, so a burst is worked off without waits.
  if (ActivityCount() != s.seen_activity || QuitRequested()) {
    s.seen_activity = ActivityCount();
    s.quiet_calls = 0;
    return;
  }
  if (++s.quiet_calls < kQuietCallsBeforeWait) return;
  int timeout_ms = kMaxWaitMs;
  if (TicksNeeded()) timeout_ms = std::min(timeout_ms, MsToNextTick(now));
  if (s.wake_by_ms <= now) {
    // The time asked for has come: the loop has its pass, and asks again if it wants another.
    s.wake_by_ms = UINT64_MAX;
    return;
  }
  if (s.wake_by_ms != UINT64_MAX)
    timeout_ms = int(std::min<uint64_t>(uint64_t(timeout_ms), s.wake_by_ms - now));
  if (drawn && changed) timeout_ms = std::min<int>(timeout_ms, int(MsToNextFrame(s, NowMs())));
  s.wait_fds.clear();
  if (s.line.append_wait_fds != nullptr)
    timeout_ms = std::min(timeout_ms, s.line.append_wait_fds(s.wait_fds));
  if (timeout_ms <= 0) return;
  host.Wait(s.wait_fds, timeout_ms);
  s.events_due = true;
  s.wake_by_ms = UINT64_MAX;
}

}  // namespace

void Poll() {
  PollState& s = State();
  // A burst goes on while the loop takes something every pass (a few calls); once it has taken
  // nothing for longer, the next call looks.
  if (ActivityCount() != s.activity_at_call) {
    s.activity_at_call = ActivityCount();
    s.calls_without_activity = 0;
  }
  if (s.calls_to_look > 0 && ++s.calls_without_activity <= kCallsInAPass) {
    --s.calls_to_look;
    return;
  }
  Look();
}

int PollsWithoutLook() {
  return State().calls_to_look;
}

void SkipPolls(int count) {
  PollState& s = State();
  s.calls_to_look -= std::clamp(count, 0, s.calls_to_look);
}

void WakeBy(uint64_t ms) {
  PollState& s = State();
  s.wake_by_ms = std::min(s.wake_by_ms, ms);
}

void SetLinePump(LinePump pump) {
  State().line = pump;
}

uint64_t LastArrivalMs() {
  return State().last_arrival_ms;
}

}  // namespace platform
