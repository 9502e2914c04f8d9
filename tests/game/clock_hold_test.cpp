// The clocks line read before the forms: the clocks of the game shown set and held while the
// server says they stand, let go when it says they run and by every line that sets them afresh,
// and any other game's line, or a line short of its fields, left to be printed.
#include <gtest/gtest.h>

#include <vector>

#include "game/clock_hold.h"
#include "tracking_test_support.h"

namespace {

using tracking_test::TrackingTest;

constexpr const char* kCreate12 = "Game 12 alice - bob created. 0 - 1800 1800 10 1650 1720";
constexpr const char* kStand12 = "Game 12 alice - bob clocks stand 1795 1790";
constexpr const char* kAdd12 =
    "observe: Game 12 alice - bob added to observation list. 5 H0-G2 1700 1650 10 1650 1720";

struct HoldCase {
  const char* name;
  std::vector<const char*> before;
  const char* line;
  status result;
  bool held;
  int16_t red_time, black_time;
};

const HoldCase kCases[] = {
    {"stand, the game shown", {kCreate12}, kStand12, HIDE, true, 1795, 1790},
    {"run again",
     {kCreate12, kStand12},
     "Game 12 alice - bob clocks run 1794 1790",
     HIDE,
     false,
     1794,
     1790},
    {"an observed game's", {kAdd12}, kStand12, HIDE, true, 1795, 1790},
    {"another game's",
     {kCreate12},
     "Game 7 carol - dave clocks stand 50 60",
     SHOW,
     false,
     1800,
     1800},
    {"no game shown", {}, kStand12, SHOW, false, 0, 0},
    {"a clock missing",
     {kCreate12},
     "Game 12 alice - bob clocks stand 1795",
     SHOW,
     false,
     1800,
     1800},
    {"neither stand nor run",
     {kCreate12},
     "Game 12 alice - bob clocks wait 1795 1790",
     SHOW,
     false,
     1800,
     1800},
    {"a move lets them run",
     {kCreate12, kStand12},
     "Game 12 alice - bob 1 H2-E2 1700 1790",
     HIDE,
     false,
     1700,
     1790},
    {"created again", {kCreate12, kStand12}, kCreate12, SHOW, false, 1800, 1800},
    {"a result",
     {kCreate12, kStand12},
     "Game 12 alice - bob Broken off: adjourned.",
     HIDE,
     false,
     1795,
     1790},
    {"removed",
     {kAdd12, kStand12},
     "observe: Game 12 alice - bob removed from observation list.",
     SHOW,
     false,
     1795,
     1790},
    {"another game removed",
     {kAdd12, kStand12},
     "observe: Game 7 carol - dave removed from observation list.",
     SHOW,
     true,
     1795,
     1790},
};

class ClockHoldTest : public TrackingTest {};

TEST_F(ClockHoldTest, TableOfLines) {
  for (const HoldCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    redtime = blacktime = 0;
    // A fresh game lets any earlier hold go.
    LineParse(kCreate12);
    ResetGame();
    redtime = blacktime = 0;
    for (const char* line : c.before) LineParse(line);
    EXPECT_EQ(LineParse(c.line), c.result);
    EXPECT_EQ(ClocksHeld(), c.held);
    EXPECT_EQ(redtime, c.red_time);
    EXPECT_EQ(blacktime, c.black_time);
  }
}

}  // namespace
