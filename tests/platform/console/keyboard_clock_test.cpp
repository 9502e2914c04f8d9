// The keyboard buffer, the closed-window quit, the tick clock and its hooked routine.
#include <gtest/gtest.h>

#include "platform/console/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/host.h"

namespace platform {
namespace {

TEST(Keyboard, ExtendedKeysArriveAsZeroThenScanCode) {
  ClearKeys();
  PushKey('a');
  PushExtendedKey(scan::kF2);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 60);
  EXPECT_FALSE(KeyWaiting());
}

int ticks_seen = 0;
void CountTick() {
  ++ticks_seen;
}

TEST(Clock, HookedRoutineRunsOncePerTickAndHookReturnsPrevious) {
  UseSteppedClock();
  ticks_seen = 0;
  EXPECT_EQ(SetTickRoutine(CountTick), nullptr);
  AdvanceClock(54);  // a tick is 54.9 ms
  RunDueTicks();
  EXPECT_EQ(ticks_seen, 0);
  AdvanceClock(1);
  RunDueTicks();
  EXPECT_EQ(ticks_seen, 1);
  AdvanceClock(1000);  // 18.2 ticks a second: ticks 2 to 19 are due at 1055 ms
  RunDueTicks();
  EXPECT_EQ(ticks_seen, 19);
  EXPECT_EQ(TickCount(), 19u);
  EXPECT_EQ(SetTickRoutine(nullptr), CountTick);
  AdvanceClock(1000);
  RunDueTicks();
  EXPECT_EQ(ticks_seen, 19);
  UseRealClock();
}

TEST(Clock, TicksSinceMidnightCountFromThePlaceInTheDay) {
  UseSteppedClock(3'600'000);               // 01:00
  EXPECT_EQ(TicksSinceMidnight(), 65543u);  // 3600 s * 18.2065
  UseRealClock();
}

}  // namespace
}  // namespace platform
