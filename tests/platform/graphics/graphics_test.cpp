// The graphics library's screen, palette, viewport and drawing primitives, pixel by pixel.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/machine/display.h"
#include "tests/platform/graphics/graphics_test_support.h"

namespace platform {
namespace {

using Rows = std::vector<std::string>;

TEST_F(GraphicsTest, OpeningResetsEverythingAndClosingReturnsToText) {
  SetPalette(3, 40);
  SetViewPort(10, 10, 20, 20, false);
  SetColor(4);
  SetFillColor(5);
  SetLineStyle(0x00FF);
  SetTextStyle(TextFont::kStroked, 3);
  MoveTo(7, 8);
  PutPixel(0, 0, 9);
  CloseGraph();
  EXPECT_EQ(TheDisplay().mode, DisplayMode::Text);
  EXPECT_FALSE(GraphicsOpen());

  int driver = kDetectDriver, mode = 0;
  const uint64_t generation = TheDisplay().generation;
  ASSERT_EQ(InitGraph(driver, mode), GraphError::kOk);
  EXPECT_GT(TheDisplay().generation, generation);
  EXPECT_EQ(driver, kVgaDriver);
  EXPECT_EQ(mode, kVgaHiMode);
  EXPECT_EQ(TheDisplay().mode, DisplayMode::Graphics);
  EXPECT_EQ(TheDisplay().palette, kDefaultPalette);
  EXPECT_EQ(CountAll(0), kGraphicsWidthPx * kGraphicsHeightPx);
  const ViewPort view = GetViewPort();
  EXPECT_EQ((std::vector{view.left, view.top, view.right, view.bottom}),
            (std::vector{0, 0, 639, 479}));
  EXPECT_TRUE(view.clip);
  EXPECT_EQ(GetColor(), 15);
  EXPECT_EQ(GetFillColor(), 15);
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  EXPECT_EQ(TextWidth("AB"), 16);  // font 0 at size 1
  Line(0, 5, 20, 5);
  EXPECT_EQ(Count(0, 5, 20, 5, 15), 21);  // solid again
}

TEST_F(GraphicsTest, FailuresToOpenChangeNothingAndHaveTheirOwnTexts) {
  struct Case {
    int driver, mode;
    GraphError expected;
  };
  CloseGraph();
  for (const Case& c : {Case{kVgaDriver, 0, GraphError::kInvalidMode},
                        Case{1, kVgaHiMode, GraphError::kNoDisplay}}) {
    int driver = c.driver, mode = c.mode;
    EXPECT_EQ(InitGraph(driver, mode), c.expected);
    EXPECT_EQ(TheDisplay().mode, DisplayMode::Text);
    EXPECT_FALSE(GraphicsOpen());
  }
  int driver = kVgaDriver, mode = kVgaHiMode;
  ASSERT_EQ(InitGraph(driver, mode), GraphError::kOk);
  EXPECT_EQ(InitGraph(driver, mode), GraphError::kAlreadyOpen);
  EXPECT_TRUE(GraphicsOpen());

  std::set<std::string> texts;
  for (GraphError code : {GraphError::kOk, GraphError::kNoDisplay, GraphError::kAlreadyOpen,
                          GraphError::kInvalidMode, GraphError(-99)}) {
    texts.insert(GraphErrorMsg(code));
  }
  EXPECT_EQ(texts.size(), 5u);
}

TEST_F(GraphicsTest, PaletteSlotsShowTheirEgaCodes) {
  SetPalette(2, 38);
  for (auto [slot, code] : {std::pair{-1, 5}, {16, 5}, {3, 64}, {4, -1}}) SetPalette(slot, code);
  for (int slot = 0; slot < 16; ++slot) PutPixel(slot, 0, slot);
  const Frame frame = ComposeFrame(false);
  ASSERT_EQ(frame.width_px, kGraphicsWidthPx);
  ASSERT_EQ(frame.height_px, kGraphicsHeightPx);
  const std::vector<uint32_t> expected = {
      0x000000, 0x0000AA, 0xFFAA00 /* 38 */, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55,          0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  EXPECT_EQ(std::vector<uint32_t>(frame.rgb.begin(), frame.rgb.begin() + 16), expected);
}

TEST_F(GraphicsTest, ViewportMakesCoordinatesRelativeAndClips) {
  SetViewPort(10, 20, 14, 23, true);
  EXPECT_EQ(GetX(), 0);
  SetFillColor(6);
  Bar(-100, -100, 100, 100);
  EXPECT_EQ(Count(10, 20, 14, 23, 6), 20);
  EXPECT_EQ(CountAll(6), 20);
  PutPixel(0, 0, 1);
  PutPixel(4, 3, 2);
  PutPixel(5, 3, 3);   // one past the right edge
  PutPixel(-1, 0, 3);  // one before the left edge
  EXPECT_EQ(At(10, 20), 1);
  EXPECT_EQ(At(14, 23), 2);
  EXPECT_EQ(CountAll(3), 0);
  EXPECT_EQ(GetPixel(0, 0), 1);
  EXPECT_EQ(GetPixel(-10, -20), 0);  // absolute (0, 0): outside the viewport, still read
  EXPECT_EQ(GetPixel(-11, 0), 0);    // off the screen

  SetViewPort(10, 20, 14, 23, false);
  PutPixel(5, 3, 3);
  PutPixel(-11, 0, 3);  // off the screen: dropped
  EXPECT_EQ(At(15, 23), 3);
  EXPECT_EQ(CountAll(3), 1);

  // Viewports that are not on the screen are not taken.
  for (auto [l, t, r, b] :
       {std::tuple{-1, 0, 5, 5}, {0, 0, 640, 5}, {0, 0, 5, 480}, {6, 0, 5, 5}}) {
    SetViewPort(l, t, r, b, true);
    EXPECT_EQ(GetViewPort().left, 10);
  }

  MoveTo(2, 2);
  ClearViewPort();
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(Count(10, 20, 14, 23, 0), 20);
  EXPECT_EQ(At(15, 23), 3);  // outside: kept
}

TEST_F(GraphicsTest, BarAndRectangleIncludeBothCornersInAnyOrder) {
  SetViewPort(100, 100, 200, 200, true);
  SetFillColor(2);
  Bar(3, 2, 1, 1);
  SetColor(5);
  Rectangle(6, 1, 9, 4);
  EXPECT_EQ(Region(100, 100, 11, 6), (Rows{"...........",  //
                                           ".222..5555.",  //
                                           ".222..5..5.",  //
                                           "......5..5.",  //
                                           "......5555.",  //
                                           "..........."}));
}

TEST_F(GraphicsTest, LinesIncludeTheirEndPointsAndRoundToTheNearestPixel) {
  SetColor(7);
  Line(0, 0, 6, 2);
  Line(9, 3, 8, 0);
  Line(11, 0, 11, 0);
  EXPECT_EQ(Region(0, 0, 12, 4), (Rows{"77......7..7",  //
                                       "..777...7...",  //
                                       ".....77..7..",  //
                                       ".........7.."}));
}

TEST_F(GraphicsTest, EveryLineTakesOnePixelForEachStepOfItsLongerSide) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 60);
  for (int trial = 0; trial < 200; ++trial) {
    Bar(0, 0, 70, 70);  // fill colour 15
    const int x1 = coordinate(random), y1 = coordinate(random);
    const int x2 = coordinate(random), y2 = coordinate(random);
    SetColor(3);
    Line(x1, y1, x2, y2);
    ASSERT_EQ(At(x1, y1), 3);
    ASSERT_EQ(At(x2, y2), 3);
    const int longer = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    ASSERT_EQ(Count(0, 0, 70, 70, 3), longer + 1) << x1 << "," << y1 << "-" << x2 << "," << y2;
  }
}

TEST_F(GraphicsTest, ClippingNeverMovesAPixelOfALineOrCircle) {
  // Drawn once on the whole screen and once into a small viewport, the pixels inside the viewport
  // must be the same.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> far(-2000, 2600);
  std::uniform_int_distribution<int> radius(0, 1500);
  const int left = 200, top = 150, right = 260, bottom = 190;
  for (int trial = 0; trial < 300; ++trial) {
    const int a = far(random), b = far(random), c = far(random), d = far(random);
    const int r = radius(random);
    std::vector<std::string> whole, clipped;
    for (bool clip : {false, true}) {
      SetViewPort(0, 0, 639, 479, true);
      ClearViewPort();
      if (clip) SetViewPort(left, top, right, bottom, true);
      const int dx = clip ? left : 0, dy = clip ? top : 0;
      SetColor(9);
      Line(a - dx, b - dy, c - dx, d - dy);
      SetColor(10);
      Circle(a - dx, c - dy, r);
      (clip ? clipped : whole) = Region(left, top, right - left + 1, bottom - top + 1);
      if (clip) {
        ASSERT_EQ(Count(0, 0, 639, top - 1, 9) + Count(0, 0, 639, top - 1, 10), 0);
      }
    }
    ASSERT_EQ(clipped, whole) << "line " << a << "," << b << "-" << c << "," << d << " circle r "
                              << r;
  }
}

TEST_F(GraphicsTest, LineStylePatternRepeatsEverySixteenPixels) {
  SetColor(4);
  SetLineStyle(0xF0F0);
  Line(0, 0, 19, 0);
  Rectangle(0, 2, 5, 3);  // each side starts the pattern afresh
  SetLineStyle(kSolidLine);
  Line(0, 5, 19, 5);
  EXPECT_EQ(Region(0, 0, 20, 6), (Rows{"4444....4444....4444",  //
                                       "....................",  //
                                       "4444.4..............",  //
                                       "4.4444..............",  //
                                       "....................",  //
                                       "44444444444444444444"}));
}

// The textbook midpoint circle, step by step, to hold Circle's closed form against.
std::set<std::pair<int, int>> MidpointCircle(int cx, int cy, int r) {
  std::set<std::pair<int, int>> points;
  int x = 0, y = r, d = 1 - r;
  while (x <= y) {
    for (auto [px, py] : {std::pair{x, y}, {y, x}}) {
      for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) points.insert({cx + sx * px, cy + sy * py});
      }
    }
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
  return points;
}

TEST_F(GraphicsTest, CircleIsTheMidpointOutline) {
  SetColor(13);
  for (int r = 0; r <= 90; ++r) {
    ClearViewPort();
    Circle(300, 200, r);
    std::set<std::pair<int, int>> drawn;
    for (int y = 100; y <= 300; ++y) {
      for (int x = 200; x <= 400; ++x) {
        if (At(x, y) == 13) drawn.insert({x, y});
      }
    }
    ASSERT_EQ(drawn, MidpointCircle(300, 200, r)) << "radius " << r;
  }
  // A piece's disc: radius 17 touches all four sides of its 35-pixel square.
  ClearViewPort();
  Circle(17, 17, 17);
  EXPECT_EQ(Region(0, 0, 35, 1)[0],
            std::string(13, '.') + std::string(9, 'd') + std::string(13, '.'));
  EXPECT_EQ(At(0, 17), 13);
  EXPECT_EQ(At(34, 17), 13);
  EXPECT_EQ(At(17, 34), 13);
}

TEST_F(GraphicsTest, HugeCircleCrossingTheScreenIsQuickAndExact) {
  SetColor(2);
  const int r = 100'000'000;
  Circle(320, 240 + r, r);  // its top passes through (320, 240)
  EXPECT_EQ(At(320, 240), 2);
  EXPECT_EQ(Count(0, 0, 639, 239, 2), 0);
  EXPECT_EQ(Count(0, 240, 639, 240, 2), 640);  // that flat, the whole row
}

TEST_F(GraphicsTest, FloodFillPaintsABoardPointAroundLinesAndADisc) {
  // The situation of a board point: grid lines through it, a piece's disc on it, then a rectangle
  // in the board colour drawn around it and filled up to that colour.
  SetFillColor(2);
  Bar(0, 0, 60, 60);
  SetColor(0);
  Line(0, 30, 60, 30);
  Line(30, 0, 30, 60);
  Disc(30, 30, 8, 13);
  SetColor(1);
  Rectangle(10, 10, 50, 50);
  SetFillColor(1);
  FloodFill(30, 30, 1);
  EXPECT_EQ(Count(10, 10, 50, 50, 1), 41 * 41);
  // Outside: untouched, the lines' ends included.
  EXPECT_EQ(Count(0, 0, 60, 60, 2), 61 * 61 - 41 * 41 - 40);
  EXPECT_EQ(Count(0, 0, 60, 60, 0), 40);

  // A seed on the border colour does nothing, nor does one outside the viewport.
  SetFillColor(5);
  FloodFill(10, 10, 1);
  SetViewPort(100, 100, 200, 200, true);
  FloodFill(-90, -90, 1);
  EXPECT_EQ(CountAll(5), 0);
}

TEST_F(GraphicsTest, FloodFillIsFourConnectedAndStaysInTheViewport) {
  // A diagonal wall of the border colour stops the fill; pixels already in the fill colour are
  // crossed, not taken as a border.
  SetColor(4);
  Line(0, 6, 6, 0);
  PutPixel(1, 1, 3);
  SetViewPort(0, 0, 8, 8, true);
  SetFillColor(3);
  FloodFill(0, 0, 4);
  EXPECT_EQ(Region(0, 0, 10, 9), (Rows{"3333334...",  //
                                       "333334....",  //
                                       "33334.....",  //
                                       "3334......",  //
                                       "334.......",  //
                                       "34........",  //
                                       "4.........",  //
                                       "..........",  //
                                       ".........."}));
  // The other side, up to the viewport's edge at column and row 8.
  FloodFill(8, 8, 4);
  EXPECT_EQ(Count(0, 0, 8, 8, 3), 81 - 7);
  EXPECT_EQ(Count(9, 0, 9, 9, 3) + Count(0, 9, 9, 9, 3), 0);
}

TEST_F(GraphicsTest, BiosScrollMovesExactlyItsCells) {
  // Every pixel of cells (1..3, 1..4) gets a colour of its own row and column.
  auto paint = [] {
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 5; ++column) {
        SetFillColor((row * 5 + column) % 15 + 1);
        Bar(column * 8, row * 16, column * 8 + 7, row * 16 + 15);
      }
    }
  };
  auto cell = [](int column, int row) { return At(column * 8 + 3, row * 16 + 9); };
  auto cell_is_solid = [](int column, int row) {
    return Count(column * 8, row * 16, column * 8 + 7, row * 16 + 15, At(column * 8, row * 16)) ==
           128;
  };
  struct Case {
    int lines;
    std::vector<int> source_rows;  // what rows 1..4 hold afterwards; -1 the fill colour
  };
  for (const Case& c :
       {Case{1, {2, 3, 4, -1}}, Case{2, {3, 4, -1, -1}}, Case{-1, {-1, 1, 2, 3}},
        Case{0, {-1, -1, -1, -1}}, Case{4, {-1, -1, -1, -1}}, Case{INT_MIN, {-1, -1, -1, -1}}}) {
    paint();
    std::vector<std::vector<uint8_t>> before(6, std::vector<uint8_t>(5));
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 5; ++column) before[row][column] = cell(column, row);
    }
    BiosScroll(1, 1, 3, 4, 0x10, c.lines);  // only the low four bits of the colour count
    for (int row = 0; row < 6; ++row) {
      for (int column = 0; column < 5; ++column) {
        const bool inside = row >= 1 && row <= 4 && column >= 1 && column <= 3;
        const int source = inside ? c.source_rows[row - 1] : row;
        const uint8_t expected = source < 0 ? 0 : before[source][column];
        ASSERT_EQ(cell(column, row), expected) << c.lines << ": " << column << "," << row;
        ASSERT_TRUE(cell_is_solid(column, row));
      }
    }
  }
  // A block reaching off the screen is the part on it: here the whole screen, up one row.
  paint();
  const uint8_t second_row = cell(0, 1);
  BiosScroll(INT_MIN, -5, 80, INT_MAX, 3, 1);
  EXPECT_EQ(cell(0, 0), second_row);
  EXPECT_EQ(Count(0, 464, 639, 479, 3), 640 * 16);
}

TEST_F(GraphicsTest, AbsurdCoordinatesDrawOnlyInsideTheViewport) {
  SetViewPort(300, 200, 340, 240, true);
  SetColor(12);
  SetFillColor(12);
  const int extremes[] = {INT_MIN, -1'000'000'000, -1, 0, 20, 1'000'000'000, INT_MAX};
  for (int a : extremes) {
    for (int b : extremes) {
      PutPixel(a, b, 12);
      Line(a, b, b, a);
      Line(a, 20, b, 20);
      Rectangle(a, b, 20, 20);
      Circle(a, b, INT_MAX);
      Circle(20, 20, a);
      Bar(a, b, 20, 20);
      OutTextXY(a, b, "xy");
      MoveTo(a, b);
      OutText("T");
    }
  }
  EXPECT_GT(Count(300, 200, 340, 240, 12), 0);
  EXPECT_EQ(CountAll(12), Count(300, 200, 340, 240, 12));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A pane that scrolls is held back until someone looks: drawing across its edges, reading it
// (GetPixel, GetImage), flooding into it, scrolling another block or down, and looking at the
// display after any step or only at the end all give the same pixels and the same reads.
TEST_F(GraphicsTest, AHeldScrollIsSeenAsIfDoneAtOnce) {
  struct Run {
    std::vector<uint8_t> pixels;
    std::vector<int> reads;
  };
  auto run = [](bool look_after_each_step) {
    CloseGraph();
    int driver = kDetectDriver, mode = 0;
    InitGraph(driver, mode);
    std::mt19937 random(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Run result;
    std::vector<uint8_t> image(ImageSize(0, 0, 40, 30));
    for (int step = 0; step < 3000; ++step) {
      SetColor(pick(0, 15));
      SetFillColor(pick(0, 15));
      // The pane's viewport reaches three rows below the block that scrolls, and one column
      // less to the left, as client mode's does.
      if (pick(0, 1)) {
        SetViewPort(385, 16, 639, 418, true);
      } else {
        SetViewPort(0, 0, 639, 479, pick(0, 1) == 1);
      }
      const int x = pick(-20, 660) - GetViewPort().left, y = pick(-20, 500) - GetViewPort().top;
      switch (pick(0, 13)) {
        case 0:
        case 1:
        case 2:
          BiosScroll(48, 1, 79, 25, pick(0, 15), 1);
          break;
        case 3:
          BiosScroll(48, 1, 79, 25, pick(0, 15), pick(-2, 30));
          break;
        case 4:
          BiosScroll(pick(0, 60), pick(0, 20), pick(20, 79), pick(10, 29), pick(0, 15),
                     pick(-3, 3));
          break;
        case 5:
          SetTextStyle(TextFont::kStroked, 0);
          SetUserCharSize(1, 1, 3, 2);
          OutTextXY(x, y, "Whisper tells you: gg");
          break;
        case 6:
          SetTextStyle(TextFont::kBitmap8x8, pick(1, 2));
          OutTextXY(x, y, "xq");
          break;
        case 7:
          Bar(x, y, x + pick(0, 300), y + pick(0, 60));
          break;
        case 8:
          Line(x, y, pick(0, 639), pick(0, 479));
          Circle(x, y, pick(0, 40));
          PutPixel(x, y, pick(0, 15));
          break;
        case 9:
          GetImage(x, y, x + 40, y + 30, image.data());
          result.reads.insert(result.reads.end(), image.begin(), image.end());
          break;
        case 10:
          PutImage(pick(300, 600), pick(0, 450), image.data(), PutMode(pick(0, 4)));
          break;
        case 11:
          result.reads.push_back(GetPixel(x, y));
          break;
        case 12:
          FloodFill(x, y, pick(0, 15));
          break;
        case 13:
          ClearViewPort();
          break;
      }
      if (look_after_each_step) (void)TheDisplay();
    }
    result.pixels.assign(TheDisplay().pixels.begin(), TheDisplay().pixels.end());
    return result;
  };
  const Run looked = run(true);
  const Run unlooked = run(false);
  EXPECT_TRUE(looked.pixels == unlooked.pixels);
  EXPECT_TRUE(looked.reads == unlooked.reads);
  EXPECT_GT(looked.reads.size(), 100000u);
}

// Text printed on the pane waits until the pane is looked at: lines printed and scrolled on, past
// the pane's height many times over (text scrolled out unseen, the held rows moved back up), text
// across the pane's edges, a few scrolls at once, drawing over the text and reading it, and looks
// now and then or after every step all give the same pixels and reads.
TEST_F(GraphicsTest, TextOnAHeldPaneIsSeenAsIfDrawnAtOnce) {
  auto run = [](int look_every) {
    CloseGraph();
    int driver = kDetectDriver, mode = 0;
    InitGraph(driver, mode);
    std::mt19937 random(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<int> reads;
    for (int step = 0; step < 6000; ++step) {
      // Mostly the pane's viewport; now and then a band of it, whose text leaves the area sooner.
      const int band_top = pick(16, 400);
      if (pick(0, 3) == 0) {
        SetViewPort(385, band_top, 639, std::min(418, band_top + pick(0, 40)), true);
      } else {
        SetViewPort(385, 16, 639, 418, true);
      }
      SetColor(pick(1, 15));
      const int line_y = pick(0, 2) == 0 ? pick(-20, 410) : 384;
      // Reads and drawing over the pane are rare, so that text waits through many scrolls.
      const int what = pick(0, 199);
      if (what < 100) {
        SetTextStyle(TextFont::kStroked, 0);
        SetUserCharSize(1, 1, 3, 2);
        OutTextXY(pick(-10, 240), line_y - (GetViewPort().top - 16),
                  "Bob tells you: a line of the server's pane");
      } else if (what < 120) {
        SetTextStyle(TextFont::kBitmap8x8, pick(1, 2));
        OutTextXY(pick(-10, 250), line_y - (GetViewPort().top - 16), "xq 1-0");
      } else if (what < 190) {
        BiosScroll(48, 1, 79, 25, pick(0, 1) ? 0 : pick(0, 15), pick(0, 5) ? 1 : pick(2, 30));
      } else if (what < 193) {
        SetFillColor(pick(0, 15));
        Bar(pick(0, 250), line_y, pick(0, 250), line_y + pick(0, 20));
      } else if (what < 195) {
        reads.push_back(GetPixel(pick(0, 254), pick(0, 402)));
      } else {
        SetViewPort(0, 0, 639, 479, true);
        Line(pick(300, 639), pick(0, 479), pick(300, 639), pick(0, 479));
      }
      if (step % look_every == 0) (void)TheDisplay();
    }
    reads.insert(reads.end(), TheDisplay().pixels.begin(), TheDisplay().pixels.end());
    return reads;
  };
  const std::vector<int> at_once = run(1);
  for (int look_every : {3, 7, 97, 1 << 20}) EXPECT_EQ(run(look_every), at_once) << look_every;

  // A line printed at the pane's foot, then scrolled up line by line until it is at the top,
  // gone, and past the held rows' move back up, the pane looked at only at the end.
  struct Band {
    int top, bottom;
  };
  auto printed_and_scrolled = [](int scrolls, Band band, bool look_each) {
    CloseGraph();
    int driver = kDetectDriver, mode = 0;
    InitGraph(driver, mode);
    SetTextStyle(TextFont::kStroked, 0);
    SetUserCharSize(1, 1, 3, 2);
    for (int i = 0; i <= scrolls; ++i) {
      SetViewPort(385, band.top, 639, band.bottom, true);
      SetColor(1 + i % 15);
      OutTextXY(0, 395 - band.top, i == 0 ? "TWT tells you: gg" : "x");
      BiosScroll(48, 1, 79, 25, 0, 1);
      if (look_each) (void)TheDisplay();
    }
    return TheDisplay().pixels;
  };
  // The whole pane; a band that ends across the text, on the row that leaves the pane last.
  for (const Band band : {Band{16, 418}, Band{398, 400}}) {
    for (int scrolls : {0, 1, 23, 24, 25, 26, 99, 100, 101, 124, 125, 126, 201}) {
      EXPECT_TRUE(printed_and_scrolled(scrolls, band, false) ==
                  printed_and_scrolled(scrolls, band, true))
          << scrolls << " scrolls, the viewport rows " << band.top << " to " << band.bottom;
    }
  }
}

// The screen may be closed while the program's statics go (a screen object that lives as long as
// the program): the text still waiting on the held pane is drawn then, and what it is drawn with
// must still be there.
TEST(GraphicsExitTest, TextWaitingOnTheHeldPaneIsDrawnWhenTheScreenClosesAtExit) {
  // A process of its own, so that the closer is made before anything text drawing keeps.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static struct CloseAtExit {
          ~CloseAtExit() { CloseGraph(); }
        } closer;
        int driver = kDetectDriver;
        int mode = 0;
        InitGraph(driver, mode);
        SetViewPort(385, 16, 639, 418, true);
        BiosScroll(48, 1, 79, 25, 0, 1);
        SetTextStyle(TextFont::kStroked, 0);
        SetUserCharSize(1, 1, 3, 2);
        OutTextXY(0, 370, "TWT tells you: gg");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
