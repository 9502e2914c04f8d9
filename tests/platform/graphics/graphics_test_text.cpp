// Text of the graphics library: the 8x8 PC font and the stroked font, their metrics and scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fonts/pcfont.h"
#include "platform/fonts/strokefont.h"
#include "platform/graphics/detail/graphics_text.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_raster.h"
#include "tests/platform/graphics/graphics_test_support.h"

namespace platform {
namespace {

// The box of the pixels of one colour in an absolute rectangle; left > right when there are none.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

class GraphicsTextTest : public GraphicsTest {
 protected:
  static Ink InkOf(int left, int top, int right, int bottom, uint8_t index) {
    Ink ink;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        if (At(x, y) != index) continue;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
  }
  static void Background(uint8_t index) {
    SetFillColor(index);
    Bar(0, 0, 639, 479);
  }
  static void ServerPaneStyle() {
    SetTextStyle(TextFont::kStroked, 0);
    SetUserCharSize(1, 1, 3, 2);
  }
};

TEST_F(GraphicsTextTest, BitmapFontSetsOnlyItsForegroundPixels) {
  Background(3);
  SetColor(5);
  const std::string text = "A\xDBg";
  OutTextXY(10, 20, text.c_str());
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool set = kPcFont8x8[uint8_t(text[i])][row] & (0x80 >> column);
        ASSERT_EQ(At(10 + 8 * int(i) + column, 20 + row), set ? 5 : 3) << i << " " << column;
      }
    }
  }
  EXPECT_EQ(Count(18, 20, 25, 27, 5), 64);  // code 219 is a solid block
  EXPECT_EQ(CountAll(3) + CountAll(5), kGraphicsWidthPx * kGraphicsHeightPx);
}

TEST_F(GraphicsTextTest, BitmapTextIsClippedPixelByPixelAtTheViewportEdges) {
  SetViewPort(20, 30, 25, 34, true);
  SetColor(9);
  OutTextXY(-3, -2, "\xDB");  // a block from (17, 28) to (24, 35), partly outside
  EXPECT_EQ(Count(20, 30, 24, 34, 9), 25);
  EXPECT_EQ(CountAll(9), 25);
}

TEST_F(GraphicsTextTest, BitmapSizesAndTheCurrentPosition) {
  EXPECT_EQ(TextWidth("W"), 8);
  EXPECT_EQ(TextHeight("R"), 8);
  EXPECT_EQ(TextWidth(""), 0);
  SetTextStyle(TextFont::kBitmap8x8, 2);
  EXPECT_EQ(TextWidth("Review Mode"), 176);
  EXPECT_EQ(TextHeight("R"), 16);
  SetColor(4);
  SetViewPort(100, 100, 639, 479, true);
  MoveTo(4, 6);
  OutText("\xDB");
  OutText("\xDB");
  EXPECT_EQ(GetX(), 36);
  EXPECT_EQ(GetY(), 6);
  EXPECT_EQ(Count(104, 106, 135, 121, 4), 32 * 16);
  EXPECT_EQ(CountAll(4), 32 * 16);
}

TEST_F(GraphicsTextTest, StrokedTHasTheDocumentedSize) {
  struct Case {
    int mult_y, div_y;
    int height, t_ink_height;
  };
  for (const Case& c : {Case{1, 1, 10, 8}, Case{3, 2, 15, 12}}) {
    ClearViewPort();
    SetTextStyle(TextFont::kStroked, 0);
    SetUserCharSize(1, 1, c.mult_y, c.div_y);
    EXPECT_EQ(TextWidth("T"), 6);
    EXPECT_EQ(TextWidth("TTT"), 18);
    EXPECT_EQ(TextHeight("T"), c.height);
    SetColor(7);
    OutTextXY(100, 50, "T");
    const Ink ink = InkOf(90, 40, 120, 80, 7);
    EXPECT_EQ(ink.left, 100);
    EXPECT_EQ(ink.right - ink.left + 1, 5);
    EXPECT_EQ(ink.top, 50);
    EXPECT_EQ(ink.bottom - ink.top + 1, c.t_ink_height);
    EXPECT_EQ(Count(100, 50, 104, 50, 7), 5);  // the bar, whole
  }
  // The server pane: 255 / 6 = 42 characters a line, which fit its width.
  ServerPaneStyle();
  EXPECT_LE(TextWidth(std::string(255 / TextWidth("T"), 'W').c_str()), 255);
}

TEST_F(GraphicsTextTest, EveryStrokedGlyphStaysInsideItsCell) {
  // At the server pane's scale each glyph must keep to its 6 x 15 cell, one blank column at its
  // right, so neighbours never touch and 16-pixel lines never collide.
  ServerPaneStyle();
  SetColor(6);
  for (int code = 33; code <= 126; ++code) {
    ClearViewPort();
    const char text[2] = {char(code), 0};
    OutTextXY(200, 100, text);
    const Ink ink = InkOf(180, 80, 230, 140, 6);
    ASSERT_LE(ink.left, ink.right) << "no ink for " << text;
    EXPECT_GE(ink.left, 200) << text;
    EXPECT_LE(ink.right, 204) << text;
    EXPECT_GE(ink.top, 100) << text;
    EXPECT_LE(ink.bottom, 114) << text;
  }
  // Codes without a glyph are blank but still take their place.
  ClearViewPort();
  OutTextXY(200, 100, "\x01 \xC8");
  EXPECT_EQ(CountAll(6), 0);
  MoveTo(0, 0);
  OutText("\x01\xC8");
  EXPECT_EQ(GetX(), 12);
}

TEST_F(GraphicsTextTest, StrokedTextSetsOnlyForegroundPixels) {
  Background(2);
  ServerPaneStyle();
  SetColor(4);
  OutTextXY(0, 0, "Game 12 (1800) wxyz gjpq !#$%&");
  EXPECT_GT(CountAll(4), 100);
  EXPECT_EQ(CountAll(2) + CountAll(4), kGraphicsWidthPx * kGraphicsHeightPx);
}

TEST_F(GraphicsTextTest, TextSizesAndUserScaleSelectEachOther) {
  struct Step {
    void (*apply)();
    int t_width, height;
  };
  const Step steps[] = {
      {[] { SetTextStyle(TextFont::kStroked, 2); }, 12, 20},
      {[] { SetUserCharSize(3, 2, 1, 2); }, 9, 5},  // selects the user scale
      {[] { SetTextStyle(TextFont::kStroked, 1); }, 6, 10},
      {[] { SetTextStyle(TextFont::kStroked, 0); }, 9, 5},  // the user scale, kept
      {[] { SetUserCharSize(0, 1, 1, 1); }, 9, 5},          // out of range: ignored
      {[] { SetUserCharSize(1, 1001, 1, 1); }, 9, 5},
      {[] { SetTextStyle(TextFont::kStroked, 11); }, 9, 5},
      {[] { SetTextStyle(TextFont(1), 1); }, 9, 5},
      {[] { SetUserCharSize(1, 1000, 1, 1000); }, 1, 1},  // never below a pixel
      {[] { SetTextStyle(TextFont::kBitmap8x8, 0); }, 8, 8},
  };
  for (const Step& step : steps) {
    step.apply();
    EXPECT_EQ(TextWidth("T"), step.t_width);
    EXPECT_EQ(TextHeight("T"), step.height);
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A glyph as its strokes say: each drawn line from the previous point, scaled and rounded the way
// the font's cells are (halves up).
void DrawGlyphStrokes(const raster::Canvas& canvas, const text::Style& style, int x, int y,
                      uint8_t code, uint8_t color) {
  const int64_t mx = style.size ? style.size : style.mult_x, dx = style.size ? 1 : style.div_x;
  const int64_t my = style.size ? style.size : style.mult_y, dy = style.size ? 1 : style.div_y;
  auto scaled = [](int64_t v, int64_t mult, int64_t div) {
    return (2 * v * mult + kStrokeSubpixels * div) / (2 * kStrokeSubpixels * div);
  };
  const StrokeGlyph& glyph = kStrokeGlyphs[code];
  int from_x = 0, from_y = 0;
  for (int i = 0; i < glyph.count; ++i) {
    const StrokePoint& p = kStrokePoints[glyph.first + i];
    const int px = x + int(scaled(p.x, mx, dx)), py = y + int(scaled(p.y, my, dy));
    if (p.draw) raster::DrawLine(canvas, from_x, from_y, px, py, color, 0xFFFF);
    from_x = px;
    from_y = py;
  }
}

// Every glyph at several scales, inside the clip and cut by each of its edges, sets exactly the
// pixels its strokes set.
TEST(StrokedGlyphs, SetThePixelsOfTheirStrokesAtEveryScaleAndClip) {
  constexpr int kW = 120, kH = 90;
  const raster::Rect clip{20, 15, 99, 74};
  const text::Style styles[] = {{TextFont::kStroked, 1},
                                {TextFont::kStroked, 2},
                                {TextFont::kStroked, 4},
                                {TextFont::kStroked, 0, 1, 1, 3, 2},
                                {TextFont::kStroked, 0, 3, 2, 1, 1},
                                {TextFont::kStroked, 0, 2, 3, 5, 7}};
  const std::pair<int, int> places[] = {{40, 30}, {15, 30}, {95, 30}, {40, 8}, {40, 70}, {-5, -5}};
  for (const text::Style& style : styles) {
    for (const auto& [x, y] : places) {
      for (int code = 1; code < 256; ++code) {  // 0 would end the text
        std::vector<uint8_t> drawn(kW * kH, 0), expected(kW * kH, 0);
        const raster::Canvas a =
            raster::Clipped(raster::WholeCanvas(drawn.data(), kW, kH, kW), clip);
        const raster::Canvas b =
            raster::Clipped(raster::WholeCanvas(expected.data(), kW, kH, kW), clip);
        const char text[2] = {char(code), '\0'};
        text::Draw(a, style, x, y, text, 7);
        DrawGlyphStrokes(b, style, x, y, uint8_t(code), 7);
        ASSERT_EQ(drawn, expected)
            << "code " << code << " at (" << x << ", " << y << "), size " << style.size << ", "
            << style.mult_x << "/" << style.div_x << " x " << style.mult_y << "/" << style.div_y;
      }
    }
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The 8x8 font the plain way: every pixel of every set bit, scaled, tested against the clip.
void DrawBitmapPixelByPixel(const raster::Canvas& canvas, int scale, int64_t x, int64_t y,
                            const std::string& text, uint8_t color) {
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        if (!(kPcFont8x8[uint8_t(text[i])][row] & (0x80 >> column))) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            const int64_t px = x + (int64_t(i) * 8 + column) * scale + dx;
            const int64_t py = y + int64_t(row) * scale + dy;
            if (px >= canvas.clip.left && px <= canvas.clip.right && py >= canvas.clip.top &&
                py <= canvas.clip.bottom)
              canvas.Row(int(py))[px] = color;
          }
        }
      }
    }
  }
}

// Text across every edge of the clip rectangle: cells wholly inside, wholly outside on each side,
// across one edge or two, at each scale, in every colour over a background of all colours, sets
// the pixels the plain drawing sets and no other.
TEST(BitmapText, SetsThePixelsOfAPixelByPixelDrawingAcrossEveryClipEdge) {
  constexpr int kW = 96, kH = 64;
  const raster::Rect clips[] = {
      {20, 16, 75, 47}, {0, 0, kW - 1, kH - 1}, {33, 21, 33, 21}, {21, 10, 26, 60}};
  std::string text;
  for (int code = 1; code < 256; ++code) text += char(code);
  const std::string pieces[] = {"\xDB\xDB\xDB\xDB\xDB\xDB\xDB", " 12:07", "H2-E2", text};
  std::vector<uint8_t> background(kW * kH);
  for (size_t i = 0; i < background.size(); ++i) background[i] = uint8_t(i * 7 % 16);
  int compared = 0;
  for (const raster::Rect& clip : clips) {
    for (int scale = 1; scale <= 3; ++scale) {
      for (const std::string& piece : pieces) {
        for (int y = -26; y < kH + 2; y += 3) {
          for (int x = -30; x < kW; x += 5) {
            std::vector<uint8_t> drawn = background, expected = background;
            const uint8_t color = uint8_t((x + y + 64) % 16);
            const raster::Canvas a =
                raster::Clipped(raster::WholeCanvas(drawn.data(), kW, kH, kW), clip);
            const raster::Canvas b =
                raster::Clipped(raster::WholeCanvas(expected.data(), kW, kH, kW), clip);
            text::Draw(a, {TextFont::kBitmap8x8, scale}, x, y, piece.c_str(), color);
            DrawBitmapPixelByPixel(b, scale, x, y, piece, color);
            ASSERT_EQ(drawn, expected)
                << "scale " << scale << " at (" << x << ", " << y << "), clip " << clip.left << " "
                << clip.top << " " << clip.right << " " << clip.bottom;
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
  // Far out, where coordinates are clamped, nothing shows.
  std::vector<uint8_t> drawn = background;
  const raster::Canvas whole = raster::WholeCanvas(drawn.data(), kW, kH, kW);
  for (const int far : {-raster::kCoordLimit, raster::kCoordLimit - 4})
    text::Draw(whole, {TextFont::kBitmap8x8, 10}, far, far, text.c_str(), 15);
  EXPECT_EQ(drawn, background);
}

// Text drawn on the screen while the server pane's scroll is held back, in both fonts, with its
// ink ending a pixel or two before the pane's edges, on them and past them, at its corners, and at
// random places, in a viewport that clips and in one that does not, shows what the same text shows
// drawn with no scroll held.
TEST(BitmapText, TextBesideAHeldPaneIsSeenAsTextDrawnWithNothingHeld) {
  constexpr int kLeft = 384, kTop = 16,
                kBottom = 415;  // the pane's block, cells 48 to 79 and 1 to 25
  struct Font {
    TextFont font;
    int size;
  };
  const Font fonts[] = {
      {TextFont::kBitmap8x8, 1}, {TextFont::kBitmap8x8, 2}, {TextFont::kStroked, 0}};
  const char* const texts[] = {"\xDB\xDB\xDB\xDB\xDB\xDB\xDB", "  9:58 gjpqy", "H2-E2"};
  // What the screen shows about the pane after each text (the look lets go of the pane, so each
  // text is drawn on a pane held afresh, and what it shows cannot be hidden by the next).
  auto run = [&](bool held) {
    CloseGraph();
    int driver = kDetectDriver, mode = 0;
    InitGraph(driver, mode);
    SetFillColor(6);
    Bar(0, 0, 639, 479);
    std::mt19937 random(5);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    std::vector<size_t> seen;
    auto draw = [&](int x, int y, const char* text) {
      BiosScroll(48, 1, 79, 25, 1, seen.size() % 7 == 0 ? 2 : 1);
      if (!held) {
        // A fill whose seed is off its viewport changes nothing but lets go of the pane.
        SetViewPort(380, 10, 639, 420, true);
        FloodFill(-1, -1, 0);
      }
      SetViewPort(0, 0, 639, 479, seen.size() % 3 != 0);
      SetColor(int(seen.size() % 15) + 1);
      OutTextXY(x, y, text);
      const Pixels& pixels = TheDisplay().pixels;
      const size_t from = kTop * kGraphicsWidthPx - 128, to = (kBottom + 32) * kGraphicsWidthPx;
      seen.push_back(std::hash<std::string_view>()(
          std::string_view(reinterpret_cast<const char*>(pixels.data()) + from, to - from)));
    };
    for (const Font& font : fonts) {
      SetTextStyle(font.font, font.size);
      SetUserCharSize(1, 1, 3, 2);
      if (font.font == TextFont::kBitmap8x8) SetTextStyle(font.font, font.size);
      for (const char* text : texts) {
        const int width = TextWidth(text), height = TextHeight(text);
        std::vector<int> xs = {kLeft + 20}, ys = {200};
        for (int d = -2; d <= 2; ++d) {
          xs.push_back(kLeft - width + d);
          ys.push_back(kTop - height + d);
          ys.push_back(kBottom + d);
        }
        for (int x : xs)
          for (int y : ys) draw(x, y, text);
      }
    }
    for (int i = 0; i < 500; ++i) {
      const Font& font = fonts[size_t(pick(0, 2))];
      SetTextStyle(font.font, font.size);
      if (font.font == TextFont::kStroked) SetUserCharSize(1, 1, 3, 2);
      draw(pick(280, 660), pick(-20, 500), texts[pick(0, 2)]);
    }
    return seen;
  };
  const std::vector<size_t> held = run(true), not_held = run(false);
  ASSERT_EQ(held.size(), not_held.size());
  for (size_t i = 0; i < held.size(); ++i) ASSERT_EQ(held[i], not_held[i]) << "text " << i;
}

}  // namespace
}  // namespace platform
