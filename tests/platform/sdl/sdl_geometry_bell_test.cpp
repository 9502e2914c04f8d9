// Where the picture sits in a window, which picture pixel the pointer is over, and the bell's tone.
#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>

#include "platform/sdl/bell_tone.h"
#include "platform/sdl/detail/window_geometry.h"

namespace platform {
namespace {

constexpr SizePx kText{640, 400};
constexpr SizePx kGraphics{640, 480};

// The expected rectangle is left, top, width and height, in output pixels.
struct PlaceCase {
  const char* name;
  SizePx output;
  SizePx picture;
  RectPx expected;
};

// The scale is the smaller of the two whole quotients. For text on 1920x1080, 1920/640 is 3 and
// 1080/400 is 2, so 2 wins: the picture is 1280x800 and the margins are (1920-1280)/2 = 320 and
// (1080-800)/2 = 140. An output smaller than the picture makes the scale a fraction: 320/640 is
// one half, which gives 320x240 with 80 above it in a height of 400.
const PlaceCase kPlaceCases[] = {
    {"exact fit at 1x", {640, 400}, kText, {0, 0, 640, 400}},
    {"exact fit at 2x", {1280, 960}, kGraphics, {0, 0, 1280, 960}},
    {"the height decides: text on 1920x1080 is 2x, centred",
     {1920, 1080},
     kText,
     {320, 140, 1280, 800}},
    {"graphics on 1920x1080 is 2x", {1920, 1080}, kGraphics, {320, 60, 1280, 960}},
    {"the width decides on a tall output", {1300, 3000}, kGraphics, {10, 1020, 1280, 960}},
    {"4x on 3840x2160, the height deciding", {3840, 2160}, kGraphics, {640, 120, 2560, 1920}},
    {"a smaller output shrinks the picture, aspect kept", {320, 400}, kGraphics, {0, 80, 320, 240}},
    {"shrinking decided by the height", {640, 240}, kGraphics, {160, 0, 320, 240}},
    {"an empty picture places nothing", {640, 480}, {0, 0}, {0, 0, 0, 0}},
};

TEST(WindowGeometry, PictureIsScaledByTheLargestWholeNumberAndCentred) {
  for (const PlaceCase& c : kPlaceCases) {
    EXPECT_EQ(PlacePicture(c.output, c.picture), c.expected) << c.name;
  }
}

// x and y are in window units, which are not output pixels on a high-density screen; that is why a
// case gives both sizes.
struct PointCase {
  const char* name;
  int x, y;
  SizePx window;
  SizePx output;
  SizePx picture;
  PointPx expected;
};

// A position is turned into output pixels, loses the picture's offset, is divided by the scale and
// is clamped. High density: 320 of 1280 units is output pixel 640 of 2560, and at 4x that is
// column 160. Letterbox: x 100 lies left of the picture's edge at 320 and gives 0, while y 560
// gives (560-60)/2 = 250.
const PointCase kPointCases[] = {
    {"1x is one to one", 17, 33, {640, 480}, {640, 480}, kGraphics, {17, 33}},
    {"2x halves, both pixels of a pair", 201, 200, {1280, 960}, {1280, 960}, kGraphics, {100, 100}},
    {"2x, the last window pixel", 1279, 959, {1280, 960}, {1280, 960}, kGraphics, {639, 479}},
    {"3x", 8, 5, {1920, 1440}, {1920, 1440}, kGraphics, {2, 1}},
    {"text mode at 2x reaches row 399", 1279, 799, {1280, 800}, {1280, 800}, kText, {639, 399}},
    {"full screen: the letterbox offset comes off",
     320 + 2 * 123,
     60 + 2 * 45,
     {1920, 1080},
     {1920, 1080},
     kGraphics,
     {123, 45}},
    {"left of the picture clamps to column 0",
     100,
     560,
     {1920, 1080},
     {1920, 1080},
     kGraphics,
     {0, 250}},
    {"right of the picture clamps to column 639",
     1900,
     560,
     {1920, 1080},
     {1920, 1080},
     kGraphics,
     {639, 250}},
    {"above and below clamp to rows 0 and 479",
     960,
     10,
     {1920, 1080},
     {1920, 1080},
     kGraphics,
     {320, 0}},
    {"below the picture", 960, 1070, {1920, 1080}, {1920, 1080}, kGraphics, {320, 479}},
    {"a position outside the window clamps",
     -5,
     2000,
     {1280, 960},
     {1280, 960},
     kGraphics,
     {0, 479}},
    {"high density: a window unit is two output pixels",
     320,
     240,
     {1280, 960},
     {2560, 1920},
     kGraphics,
     {160, 120}},
    {"a shrunk picture: every other output pixel",
     161,
     121,
     {320, 240},
     {320, 240},
     kGraphics,
     {322, 242}},
};

TEST(WindowGeometry, WindowPositionsMapToPicturePixels) {
  for (const PointCase& c : kPointCases) {
    EXPECT_EQ(WindowToPicture(c.x, c.y, c.window, c.output, c.picture), c.expected) << c.name;
  }
}

TEST(WindowGeometry, EveryPicturePixelIsReachedAtEveryWholeScale) {
  for (int scale = 1; scale <= 4; ++scale) {
    // An exact multiple leaves no margins, so integer division by the scale is the whole answer:
    // at 3x, window columns 0 to 2 give 0 and column 3 gives 1. Only the x axis is walked.
    const SizePx size{640 * scale, 480 * scale};
    for (int x = 0; x < size.width_px; ++x) {
      ASSERT_EQ(WindowToPicture(x, 0, size, size, kGraphics).x, x / scale) << scale;
    }
  }
}

TEST(WindowGeometry, PictureToWindowLandsOnThePixelAgain) {
  // Whole scales, a letterboxed full screen, a high-density screen and a shrunk picture.
  const struct {
    SizePx window, output;
  } layouts[] = {
      {{640, 480}, {640, 480}},    {{1280, 960}, {1280, 960}}, {{1920, 1080}, {1920, 1080}},
      {{1280, 800}, {2560, 1600}}, {{500, 400}, {500, 400}},
  };
  for (const auto& layout : layouts) {
    for (int y = 0; y < 480; y += 7) {
      for (int x = 0; x < 640; x += 5) {
        // The window unit chosen must fall inside the picture pixel, not just near it. With
        // 1280x800 units on 2560x1600 pixels the scale is 3 and the left margin 320, so picture
        // column 1 covers output columns 323 to 325. Unit 161 doubles to 322, which is column 0;
        // unit 162 doubles to 324, which is column 1.
        const PointPx at = PictureToWindow(x, y, layout.window, layout.output, kGraphics);
        const PointPx back = WindowToPicture(at.x, at.y, layout.window, layout.output, kGraphics);
        // Of these layouts only 500x400 falls below 640. Its 640 picture columns share 500 output
        // columns, so an exact way back is impossible for some of them.
        if (layout.output.width_px >= 640) {
          ASSERT_EQ(back, (PointPx{x, y})) << layout.window.width_px << " at " << x << "," << y;
        } else {
          // Shrunk: several picture pixels share an output pixel; the way back is within one.
          ASSERT_LE(std::abs(back.x - x), 1);
          ASSERT_LE(std::abs(back.y - y), 1);
        }
      }
    }
  }
}

// A window that grows keeps its place while it fits, else it moves just enough, never off the
// top or the left of the usable part (where a title bar and the menus of a desktop are).
TEST(WindowGeometry, AWindowIsKeptWholeOnTheScreen) {
  constexpr RectPx kScreen{0, 0, 1280, 1024};
  constexpr RectPx kBelowAPanel{0, 32, 1920, 1048};
  // Each axis is settled alone. Off the right, 900+640 passes 1280, so x becomes 1280-640 = 640.
  // Below the panel the usable part ends at 32+1048 = 1080, so a height of 960 puts y at 120. A
  // window too large for an axis gets the usable part's left or top there.
  const struct {
    const char* name;
    RectPx window, usable;
    PointPx expected;
  } cases[] = {
      {"fits where it is", {100, 100, 640, 480}, kScreen, {100, 100}},
      {"the text console at 2x grown to graphics, centred at start",
       {0, 112, 1280, 960},
       kScreen,
       {0, 64}},
      {"off the right and the bottom", {900, 900, 640, 480}, kScreen, {640, 544}},
      {"off the top and the left", {-20, -5, 640, 480}, kScreen, {0, 0}},
      {"taller than the screen: its top on the screen's", {0, 300, 1280, 1200}, kScreen, {0, 0}},
      {"wider and taller, moved to the top-left", {50, 50, 1400, 1100}, kScreen, {0, 0}},
      {"exactly the screen", {0, 0, 1280, 1024}, kScreen, {0, 0}},
      {"below a panel: kept under it", {10, 0, 1280, 960}, kBelowAPanel, {10, 32}},
      {"below a panel: the bottom is the usable part's",
       {10, 200, 1280, 960},
       kBelowAPanel,
       {10, 120}},
      {"a second screen to the right", {3000, 100, 1280, 960}, {1920, 0, 1280, 1024}, {1920, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PointPx at = KeepOnScreen(c.window, c.usable);
    EXPECT_EQ(at, c.expected);
    // Whole on the screen when it can be, by the plain comparison of its edges.
    const RectPx moved{at.x, at.y, c.window.width_px, c.window.height_px};
    // An oversized axis skips its check, because no position could satisfy both edges; the other
    // axis is still checked.
    if (moved.width_px <= c.usable.width_px) {
      EXPECT_GE(moved.x, c.usable.x);
      EXPECT_LE(moved.x + moved.width_px, c.usable.x + c.usable.width_px);
    }
    if (moved.height_px <= c.usable.height_px) {
      EXPECT_GE(moved.y, c.usable.y);
      EXPECT_LE(moved.y + moved.height_px, c.usable.y + c.usable.height_px);
    }
  }
}

TEST(BellTone, SquareWaveOfTheAskedPitchAndLength) {
  constexpr int kRate = 48000;
  const std::vector<int16_t> tone = SquareTone(kRate, 800, 120, 1000);
  // 48000 * 120 / 1000 is 5760 samples. Dividing first would turn 120/1000 into 0.
  ASSERT_EQ(tone.size(), size_t{kRate} * 120 / 1000);
  EXPECT_EQ(tone.front(), 1000);
  EXPECT_TRUE(
      std::all_of(tone.begin(), tone.end(), [](int16_t s) { return s == 1000 || s == -1000; }));
  // 800 Hz for 120 ms is 96 periods: two level changes each, less the one that would follow the
  // end.
  int changes = 0;
  // Each comparison adds 0 or 1. The 5760 samples hold 192 half periods of 30, so 191 boundaries
  // fall inside the tone.
  for (size_t i = 1; i < tone.size(); ++i) changes += tone[i] != tone[i - 1];
  EXPECT_EQ(changes, 2 * 96 - 1);
  // Each half period is 30 samples at 48 kHz.
  EXPECT_EQ(std::find(tone.begin(), tone.end(), -1000) - tone.begin(), 30);
}

// Rate, pitch and length are zero one at a time, so each has to be caught by itself.
TEST(BellTone, NothingForNonsenseArguments) {
  EXPECT_TRUE(SquareTone(0, 800, 120, 1000).empty());
  EXPECT_TRUE(SquareTone(48000, 0, 120, 1000).empty());
  EXPECT_TRUE(SquareTone(48000, 800, 0, 1000).empty());
}

}  // namespace
}  // namespace platform
