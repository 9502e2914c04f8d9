#include "platform/poll.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/console/keyboard.h"
#include "platform/display.h"
#include "platform/host.h"
#include "platform/serial/serial.h"

namespace platform {

namespace {

constexpr uint64_t kFrameIntervalMs = 16;
// The longest wait in the OS. A key or a byte ends the wait at once (the host waits on the window
// system's connection and the line), so this only bounds how late time-driven work (a script's
// wait, a cursor blink) runs; the fewer wake-ups, the less an idle client costs.
constexpr int kMaxWaitMs = 50;

struct PollState {
  uint64_t presented_generation = 0;
  uint64_t last_present_ms = 0;
  uint64_t last_events_ms = ~0ull;
  bool events_due = true;
  uint64_t last_arrival_ms = 0;
  std::vector<int> wait_fds;
  PendingEventsCheck pending_events = nullptr;
};

PollState& State() {
  static PollState state;
  return state;
}

}  // namespace

void Poll() {
  PollState& s = State();
  Host& host = TheHost();
  const uint64_t now = NowMs();

  // Taking host events costs a round trip to the window system; once a millisecond is plenty, and
  // at once after a wait, which is when something new may have come.
  if (s.events_due || now != s.last_events_ms) {
    host.TakeEvents();
    s.last_events_ms = now;
    s.events_due = false;
  }
  RunDueTicks(now);
  const bool arrived = serial::Pump();
  if (arrived) s.last_arrival_ms = now;

  Display& display = TheDisplay();
  const bool drawn = display.generation != 0;
  bool changed = display.generation != s.presented_generation || host.NeedsRefresh(now);
  const uint64_t since_present = now - s.last_present_ms;
  if (drawn && changed && since_present >= kFrameIntervalMs) {
    host.Present(display);
    s.presented_generation = display.generation;
    s.last_present_ms = now;
    changed = false;  // a frame is due again only once something changes
  }

  if (KeysQueued() > 0 || serial::AnyReceived() || arrived || QuitRequested()) return;
  if (s.pending_events != nullptr && s.pending_events()) return;
  int timeout_ms = kMaxWaitMs;
  if (GetTickRoutine() != nullptr) timeout_ms = std::min(timeout_ms, MsToNextTick(now));
  if (drawn && changed) {
    const uint64_t since = NowMs() - s.last_present_ms;
    timeout_ms =
        std::min<int>(timeout_ms, since >= kFrameIntervalMs ? 0 : kFrameIntervalMs - since);
  }
  if (timeout_ms <= 0) return;
  s.wait_fds.clear();
  serial::AppendLineFdsToWaitOn(s.wait_fds);
  host.Wait(s.wait_fds, timeout_ms);
  s.events_due = true;
}

void SetPendingEventsCheck(PendingEventsCheck check) {
  State().pending_events = check;
}

uint64_t LastArrivalMs() {
  return State().last_arrival_ms;
}

}  // namespace platform
