// The painter's viewport: UseWholeScreen sets the whole screen whatever was set before; the saver
// draws on the whole screen or its own window while it lives and gives the caller's viewport and
// position back; the command pane's scroll, which paints on the whole screen, leaves the pane set.
// Each viewport is seen from outside: where the pixels put at its corners land.
#include <gtest/gtest.h>

#include <string>

#include "screen/command_pane.h"
#include "screen/viewport.h"
#include "tests/screen/screen_test_support.h"

namespace screen_test {
namespace {

// A viewport as the screen shows it: the pixel put at its (0, 0) lands at (left, top), and
// whether one put just right of and below (right, bottom) is clipped.
struct Window {
  const char* name;
  int left, top, right, bottom;
  bool clip;
};

constexpr Window kWhole = {"whole screen", 0, 0, maxx, maxy, true};
constexpr Window kWindows[] = {
    {"server pane", CommX1, CommY1, CommX2, CommY2, true},
    {"command pane", PoolX1, PoolY1, PoolX2, PoolY2, true},
    {"unclipped", 100, 200, 150, 230, false},
    kWhole,
};

void Select(const Window& w) {
  platform::SetViewPort(w.left, w.top, w.right, w.bottom, w.clip);
}

// Empty when the viewport in force is `w`: its top-left pixel, its bottom-right one and (when
// clipped and not at the screen's edge) the one beyond it, each on a clean screen.
std::string Check(const Window& w) {
  const int width = w.right - w.left, height = w.bottom - w.top;
  const platform::ViewPort now = platform::GetViewPort();
  const int x = platform::GetX(), y = platform::GetY();
  std::string wrong;
  Clean(SCREENC);
  platform::SetViewPort(now.left, now.top, now.right, now.bottom, now.clip);
  platform::PutPixel(0, 0, REDFGC);
  platform::PutPixel(width, height, REDFGC);
  platform::PutPixel(width + 1, height + 1, REDFGC);
  if (At(w.left, w.top) != REDFGC) wrong += " no top-left pixel;";
  if (At(w.right, w.bottom) != REDFGC) wrong += " no bottom-right pixel;";
  if (w.right < maxx && w.bottom < maxy && (At(w.right + 1, w.bottom + 1) == REDFGC) == w.clip)
    wrong += w.clip ? " not clipped;" : " clipped;";
  platform::MoveTo(x, y);
  return wrong.empty() ? "" : std::string(w.name) + ":" + wrong;
}

TEST_F(ScreenTest, UseWholeScreenSetsItFromAnyWindow) {
  for (const Window& from : kWindows) {
    Select(from);
    platform::MoveTo(3, 4);
    screen::UseWholeScreen();
    EXPECT_EQ(Check(kWhole), "") << "from the " << from.name;
    EXPECT_EQ(platform::GetX(), 0) << from.name;
    EXPECT_EQ(platform::GetY(), 0) << from.name;
  }
}

TEST_F(ScreenTest, TheSaverGivesBackTheViewportAndThePosition) {
  const Window inner = {"the saver's window", 10, 20, 60, 70, true};
  for (const Window& from : kWindows) {
    Select(from);
    platform::MoveTo(3, 4);
    {
      const screen::ViewportSaver whole;
      EXPECT_EQ(Check(kWhole), "") << "saved from the " << from.name;
      {
        const screen::ViewportSaver window(inner.left, inner.top, inner.right, inner.bottom, true);
        EXPECT_EQ(Check(inner), "") << "saved from the " << from.name;
        platform::MoveTo(30, 40);
      }
      EXPECT_EQ(Check(kWhole), "") << "back from the inner window, " << from.name;
      platform::MoveTo(5, 6);
    }
    EXPECT_EQ(Check(from), "");
    EXPECT_EQ(platform::GetX(), 3) << from.name;
    EXPECT_EQ(platform::GetY(), 4) << from.name;
  }
}

TEST_F(ScreenTest, TheCommandPaneScrollLeavesThePaneSet) {
  ClientPoolWin();
  EXPECT_EQ(ScrollCommandPane(), 27 * 8);
  EXPECT_EQ(Check(kWindows[1]), "");
}

TEST_F(ScreenTest, TheNoMouseNoticeStandsAtTheTopLeft) {
  const Pixels actual = Drawn(SCREENC, [] { ShowNoMouseNotice(); });
  const Pixels expected = Drawn(
      SCREENC, [] { Text(5, 5, HITEXTC, "Unable to install mouse. Observing games only. \n"); });
  EXPECT_EQ(Diff(actual, expected), "");
  EXPECT_NE(Diff(actual, Drawn(SCREENC, [] {})), "");
}

}  // namespace
}  // namespace screen_test
