#include "game/clock.h"

#include "core/record.h"
#include "platform/machine/clock.h"
#include "platform/machine/poll.h"
#include "screen/panes.h"

int16_t redtime = 0, blacktime = 0;
int16_t red_to_move = 0;
int32_t current_time = 0;
int32_t prev_time = 0;
bool clock_shown = true;

namespace {
// Timer ticks in a second.
constexpr double kTicksPerSecond = 18.2;
}  // namespace

namespace {
// The first tick count that shows the next second: more than 18.2 after prev_time.
void WakeForNextSecond() {
  platform::WakeBy(platform::MsAtTick(uint32_t(prev_time + int32_t(kTicksPerSecond) + 1)));
}
}  // namespace

void UpdateClock() {
  current_time = int32_t(platform::LastTickCount());
  if (double(current_time - prev_time) <= kTicksPerSecond) return WakeForNextSecond();
  // Stepping by the truncated 18.2 (not the tick count now) lets a stalled clock catch up one
  // second per call.
  prev_time = int32_t(prev_time + kTicksPerSecond);
  if (red_to_move) {
    --redtime;
    if (clock_shown) WriteTime(redtime, rty);
  } else {
    --blacktime;
    if (clock_shown) WriteTime(blacktime, bty);
  }
  WakeForNextSecond();
}
