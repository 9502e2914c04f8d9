// The game clock on the stepped clock: which call counts a second, how a stall is caught up, and
// what is drawn on which player line.
#include <gtest/gtest.h>

#include <vector>

#include "game/clock.h"
#include "platform/machine/clock.h"
#include "tests/screen/screen_test_support.h"

namespace screen_test {
namespace {

class ClockTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    platform::UseSteppedClock(0);
    platform::AdvanceClock(1000);
  }
  void TearDown() override {
    platform::UseRealClock();
    ScreenTest::TearDown();
  }

  // A clean screen, and the clock measured from now, as a move line leaves it.
  void Start() {
    Clean(SCREENC);
    start_ = int32_t(platform::TickCount());
    prev_time = start_;
  }

  // Steps the clock until `ticks` ticks have passed since the start.
  void At(int ticks) {
    while (int32_t(platform::TickCount()) - start_ < ticks) platform::AdvanceClock(1);
    ASSERT_EQ(int32_t(platform::TickCount()) - start_, ticks);
  }

  int32_t start_ = 0;
};

struct Call {
  int ticks;          // since prev_time was set, when the call is made
  int16_t time;       // the mover's time after it
  int prev_advanced;  // prev_time - its start value after it
};

struct ClockRun {
  const char* what;
  int16_t red_to_move;
  int16_t start_time;
  int16_t y;  // the mover's player line
  std::vector<Call> calls;
  const char* shown;  // the clock text on the mover's line at the end
};

TEST_F(ClockTest, CountsOneSecondACall) {
  const ClockRun runs[] = {
      {"running freely",
       1,
       600,
       445,
       {{18, 600, 0}, {19, 599, 18}, {36, 599, 18}, {37, 598, 36}, {55, 597, 54}, {72, 597, 54}},
       "  9:57"},
      {"after a stall of 91 ticks",
       1,
       600,
       445,
       {{91, 599, 18}, {91, 598, 36}, {91, 597, 54}, {91, 596, 72}, {91, 595, 90}, {91, 595, 90}},
       "  9:55"},
      {"black, on the bottom line, past zero",
       0,
       0,
       445,
       {{18, 0, 0}, {19, -1, 18}, {37, -2, 36}},
       "  0:-2"},
      {"black on the top line", 0, 61, 7, {{19, 60, 18}}, "  1:00"},
  };
  for (const ClockRun& run : runs) {
    SCOPED_TRACE(run.what);
    Start();
    red_to_move = run.red_to_move;
    int16_t& mover = run.red_to_move ? redtime : blacktime;
    int16_t& other = run.red_to_move ? blacktime : redtime;
    mover = run.start_time;
    other = 1234;
    if (run.red_to_move) {
      rty = run.y;
      bty = int16_t(run.y == 445 ? 7 : 445);
    } else {
      bty = run.y;
      rty = int16_t(run.y == 445 ? 7 : 445);
    }
    for (const Call& call : run.calls) {
      At(call.ticks);
      UpdateClock();
      EXPECT_EQ(current_time - start_, call.ticks);
      EXPECT_EQ(mover, call.time) << "at " << call.ticks;
      EXPECT_EQ(prev_time - start_, call.prev_advanced) << "at " << call.ticks;
      EXPECT_EQ(other, 1234);
    }
    const Pixels actual = platform::TheDisplay().pixels;
    EXPECT_EQ(Diff(actual, Drawn(SCREENC, [&] { Text(0, run.y, HITEXTC, run.shown); })), "");
  }
}

}  // namespace
}  // namespace screen_test
