// The pointer shapes: the predefined set, the hand's picture, and the colour pointer drawn into the
// planar view with its save-under.
#include <vector>

#include "platform/graphics/planar.h"
#include "tests/mouse/mouse_test_support.h"

namespace mouse_test {
namespace {

namespace planar = platform::planar;

TEST(GraphicsCursor, WordsPerRowRoundUp) {
  // A row is stored in whole 16-bit words, so 17 pixels already take two and 39 take three, while
  // 1 to 16 fit in one.
  const struct { uint8_t width, words; } cases[] = {{16, 1}, {39, 3}, {1, 1}, {17, 2}, {32, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(GraphicsCursor(0, 0, gcTemplateImage.data(), c.width, 16, 1).cWords, c.words)
        << int(c.width);
  }
}

TEST(GraphicsCursor, HandPointsUpWithItsFingertipAtTheHotSpot) {
  constexpr auto drawn = platform::mousedrv::PointerMasks<1, 16>({
      "....oo..........",
      "...o##o.........",
      "...o##o.........",
      "...o##o.........",
      "...o##o.........",
      "...o##ooo.oo....",
      "...o##o##o##ooo.",
      "...o##o##o##o##o",
      ".ooo##o##o##o##o",
      "o##o###########o",
      "o##o###########o",
      "o##o###########o",
      "o##############o",
      "o##############o",
      "o##############o",
      "oooooooooooooooo",
  });
  EXPECT_EQ(gcHandImage, drawn);
  EXPECT_EQ(gcHand.hotx, 4);
  EXPECT_EQ(gcHand.hoty, 0);
  EXPECT_EQ(gcHand.type, 0);
  EXPECT_EQ(gcHand.cImage, gcHandImage.data());
  // Row 0's words as given: the fingertip is columns 4 and 5, the rest of the row shows the screen.
  EXPECT_EQ(gcHandImage[0], 0xF3FF);
  // The second half of the image starts 16 words on. Row 0 sets columns 4 and 5 there (0x0C00),
  // the same two that 0xF3FF clears in the first half, so the fingertip comes out white.
  EXPECT_EQ(gcHandImage[16], 0x0C00);
}

// Whether pixel (column, row) of a graphics pointer's picture changes the screen.
bool Drawn(const GraphicsCursor& cursor, int column, int row) {
  // A type 0 picture is one word by 16 rows whatever width and height the cursor declares; only
  // the other type is laid out by cWords and cHeight.
  const int words = cursor.type == 0 ? 1 : cursor.cWords;
  const int rows = cursor.type == 0 ? 16 : cursor.cHeight;
  // For gcLogo, three words a row and nine rows, pixel (20, 2) is in word 2 * 3 + 1 = 7 under bit
  // 0x0800, and its partner in the second half is word 27 + 7 = 34.
  const int word = row * words + column / 16;
  const uint16_t bit = uint16_t(0x8000u >> (column % 16));
  // The screen is ANDed with the first half and XORed with the second, so a pixel stays as it was
  // only where the first has a 1 and the second a 0.
  return !(cursor.cImage[word] & bit) || (cursor.cImage[words * rows + word] & bit);
}

TEST(PredefinedCursors, HaveTheirSizesAndHotSpotsAndDrawInsideTheirBox) {
  const struct {
    const char* name;
    const GraphicsCursor& cursor;
    uint8_t hotx, hoty, width, height, type;
  } cases[] = {
      {"gcDefault", gcDefault, 1, 1, 11, 16, 0},
      {"gcCheck", gcCheck, 6, 8, 16, 10, 0},
      {"gcPlus", gcPlus, 7, 7, 15, 15, 0},
      {"gcCross", gcCross, 7, 7, 15, 15, 0},
      {"gcGun", gcGun, 2, 1, 16, 11, 0},
      {"gcHand", gcHand, 4, 0, 16, 16, 0},
      {"gcHourglass", gcHourglass, 7, 7, 15, 16, 0},
      {"gcIbeam", gcIbeam, 5, 7, 11, 16, 0},
      {"gcFace", gcFace, 7, 7, 16, 16, 0},
      {"gcJet", gcJet, 7, 0, 15, 16, 0},
      {"gcBullseye", gcBullseye, 7, 7, 16, 14, 0},
      {"gcLogo", gcLogo, 19, 4, 39, 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GraphicsCursor& cursor = c.cursor;
    EXPECT_EQ(cursor.hotx, c.hotx);
    EXPECT_EQ(cursor.hoty, c.hoty);
    EXPECT_EQ(cursor.cWidth, c.width);
    EXPECT_EQ(cursor.cHeight, c.height);
    EXPECT_EQ(cursor.type, c.type);
    const int words = cursor.type == 0 ? 1 : cursor.cWords;
    // The scan covers the whole stored picture, not just the declared box. gcCheck declares 10
    // rows, for example, yet rows 10 to 15 are looked at too and must leave the screen alone.
    const int rows = cursor.type == 0 ? 16 : cursor.cHeight;
    int outside = 0, hot_spot_row = 0, hot_spot_column = 0;
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < words * 16; ++column) {
        if (!Drawn(cursor, column, row)) continue;
        if (column >= c.width || row >= c.height) ++outside;
        if (row == c.hoty) ++hot_spot_row;
        if (column == c.hotx) ++hot_spot_column;
      }
    }
    EXPECT_EQ(outside, 0);
    // The hot spot lies on the shape: its row and its column both have drawn pixels.
    EXPECT_GT(hot_spot_row, 0);
    EXPECT_GT(hot_spot_column, 0);
  }
  EXPECT_EQ(gcLogo.cWords, 3);
  for (int word = 0; word < 16; ++word) {
    EXPECT_EQ(gcTemplateImage[word], 0xFFFF);
    EXPECT_EQ(gcTemplateImage[16 + word], 0);
  }
}

TEST(PredefinedCursors, ColourPointersHoldTheirMaskInvertedAndThePlanesBehindIt) {
  EXPECT_EQ(cgcPlus.cBytes, 2);
  EXPECT_EQ(cgcPlus.cMask, cgcPlusImage.data());
  // The mask fills the first 30 bytes, 15 rows of 2, and the four colour planes follow, 30 bytes
  // each.
  EXPECT_EQ(cgcPlus.cImage, cgcPlusImage.data() + 30);
  // The centre (7, 7) is a pointer pixel of colour 14; the corner (0, 0) is see-through.
  EXPECT_TRUE(cgcPlus.cMask[7 * 2] & 0x01);
  EXPECT_FALSE(cgcPlus.cMask[0] & 0x80);
  int color = 0;
  for (int plane = 0; plane < 4; ++plane)
    color |= ((cgcPlus.cImage[plane * 30 + 7 * 2] & 1) << plane);
  // Colour 14 is binary 1110: the centre's bit is clear in plane 0 and set in planes 1, 2 and 3.
  EXPECT_EQ(color, 14);
  EXPECT_EQ(cgcLogo.cBytes, 5);
  EXPECT_EQ(cgcLogo.hotx, 19);
  EXPECT_EQ(cgcLogo.hoty, 4);
  // The save-under buffer is shared by the colour pointers, so it must hold the logo: four planes
  // of nine rows. The extra byte in each row is for an x that is not a multiple of 8, when 5 bytes
  // of picture spread over 6 of screen.
  EXPECT_GE(ColorGraphicsCursor::tmpImageSize, 4 * (5 + 1) * 9);
  EXPECT_EQ(ColorGraphicsCursor::tmpImage.size(), ColorGraphicsCursor::tmpImageSize);
}

// Fills the display with a pattern and keeps a copy, so that a test can work out the exact screen
// for a pointer at any place and compare every pixel.
class ColorCursorTest : public MouseTest {
 protected:
  void SetUp() override {
    MouseTest::SetUp();
    platform::Pixels& pixels = platform::TheDisplay().pixels;
    // Neighbours differ by 7 across and by 3 down (modulo 16), so a picture put back one pixel off
    // shows up as a difference.
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = uint8_t((i % 640 * 7 + i / 640 * 3) % 16);
    screen_ = pixels;
  }
  // The screen as it must look with `cursor` drawn at (x, y): its pixels over the saved screen,
  // nothing below row 349.
  platform::Pixels Expected(const ColorGraphicsCursor& cursor, int x, int y) const {
    platform::Pixels expected = screen_;
    const int plane = cursor.cBytes * cursor.cHeight;
    for (int row = 0; row < cursor.cHeight; ++row) {
      for (int column = 0; column < cursor.cWidth; ++column) {
        const int sx = x - cursor.hotx + column, sy = y - cursor.hoty + row;
        // Clips pixel by pixel, so a pointer hanging over an edge keeps its visible part, and one
        // at (500, 479) leaves the screen unchanged.
        if (sx < 0 || sx >= 640 || sy < 0 || sy >= 350) continue;
        const int byte = row * cursor.cBytes + column / 8;
        const uint8_t bit = uint8_t(0x80 >> (column % 8));
        if (!(cursor.cMask[byte] & bit)) continue;
        uint8_t color = 0;
        for (int p = 0; p < 4; ++p) {
          if (cursor.cImage[p * plane + byte] & bit) color |= uint8_t(1 << p);
        }
        expected[size_t(sy) * 640 + sx] = color;
      }
    }
    return expected;
  }
  static const platform::Pixels& Pixels() { return platform::TheDisplay().pixels; }
  platform::Pixels screen_;
};

TEST_F(ColorCursorTest, IsNeitherSavedUnderNorDrawnBeforeItsFirstMove) {
  cgcPlus.Show();
  EXPECT_EQ(Pixels(), screen_);
  // Nothing was drawn, so Hide has nothing to put back and must not write an unfilled save-under
  // to the screen.
  cgcPlus.Hide();
  EXPECT_EQ(Pixels(), screen_);
}

TEST_F(ColorCursorTest, DrawsAtEveryBitPositionAndEdgeAndRestoresTheScreenExactly) {
  // x from 100 to 107 goes through all eight bit positions within a byte. The later places hang
  // over the edges, straddle row 349 or lie wholly below it.
  const struct {
    int x, y;
  } places[] = {{100, 100}, {101, 100}, {102, 101}, {103, 5}, {104, 6},   {105, 7},
                {106, 8},   {107, 9},   {0, 0},     {3, 200}, {639, 100}, {636, 0},
                {320, 349}, {320, 345}, {500, 479}, {7, 7}};
  ColorGraphicsCursor* cursors[] = {&cgcPlus, &cgcLogo};
  for (ColorGraphicsCursor* cursor : cursors) {
    ColorGraphicsCursor::x = int16_t(places[0].x);
    ColorGraphicsCursor::y = int16_t(places[0].y);
    cursor->Show();
    ASSERT_EQ(Pixels(), Expected(*cursor, places[0].x, places[0].y));
    for (const auto& place : places) {
      ColorGraphicsCursor::x = int16_t(place.x);
      ColorGraphicsCursor::y = int16_t(place.y);
      // The shared position already holds the new place, so Move has to remember by itself where
      // it last drew in order to restore that spot first.
      cursor->Move();
      EXPECT_EQ(Pixels(), Expected(*cursor, place.x, place.y)) << place.x << "," << place.y;
    }
    cursor->Hide();
    EXPECT_EQ(Pixels(), screen_);
  }
}

TEST_F(ColorCursorTest, PutsTheScreenBackOnceOnly) {
  ColorGraphicsCursor::x = ColorGraphicsCursor::y = 50;
  cgcPlus.Show();
  cgcPlus.Hide();
  platform::TheDisplay().pixels[50 * 640 + 50] = 3;  // drawn over after the pointer went away
  // The pattern's colour here is (350 + 150) % 16 = 4, so a second restore from the old save-under
  // would turn the 3 back into 4.
  cgcPlus.Hide();
  // Move draws even after Hide and takes a fresh save-under, which is why the last Hide brings
  // back 3.
  cgcPlus.Move();
  EXPECT_EQ(Pixels()[50 * 640 + 50], 14);
  cgcPlus.Hide();
  EXPECT_EQ(Pixels()[50 * 640 + 50], 3);
}

TEST_F(ColorCursorTest, DrawsNothingPastItsWidth) {
  // Four pixels wide, and a table whose padding bits claim to be pointer pixels of colour 15.
  uint8_t table[5 * 2] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The table is one byte a row for two rows: 2 mask bytes, where 0 marks a pointer pixel, then 2
  // bytes for each of the four planes.
  ColorGraphicsCursor narrow(0, 0, table, 4, 2);
  ColorGraphicsCursor::x = 13;
  ColorGraphicsCursor::y = 20;
  narrow.Show();
  for (int row = 20; row < 22; ++row) {
    for (int column = 8; column < 24; ++column) {
      // Four pixels from x = 13 cover columns 13 to 16 and so cross a byte boundary; the padding
      // bits would paint 17 to 20.
      const bool inside = column >= 13 && column < 17;
      EXPECT_EQ(Pixels()[row * 640 + column], inside ? 15 : screen_[row * 640 + column])
          << column << "," << row;
    }
  }
  narrow.Hide();
  EXPECT_EQ(Pixels(), screen_);
}

TEST_F(ColorCursorTest, PutsThePlanarControlsBackAsItFoundThem) {
  const planar::Registers before{0x03, 2, 0x0F};
  planar::SetRegisters(before);
  ColorGraphicsCursor::x = ColorGraphicsCursor::y = 50;
  cgcPlus.Show();
  EXPECT_EQ(planar::GetRegisters(), before);
  cgcPlus.Hide();
  EXPECT_EQ(planar::GetRegisters(), before);
  // The registers are global state, so later tests should not inherit the values set here.
  planar::SetRegisters({});
}

TEST_F(ColorCursorTest, MouseDrawsItAtTheDriversPositionFollowsMovesAndHidesTheDriversPointer) {
  StartEventMode();
  Report(200, 150);
  // The device moved before this pointer was set, so SetCursor has to fetch the position from the
  // driver.
  mouse.SetCursor(cgcPlus);
  EXPECT_EQ(Pixels(), Expected(cgcPlus, 200, 150));
  // The driver's pointer is hidden: the picture shown is the framebuffer.
  EXPECT_EQ(Shown(200, 150), platform::EgaToRgb(platform::TheDisplay().palette[14]));
  Report(260, 120);
  EXPECT_EQ(Pixels(), Expected(cgcPlus, 260, 120));
  mouse.Hide();
  EXPECT_EQ(Pixels(), screen_);
  Report(300, 300);  // hidden: followed, not drawn
  EXPECT_EQ(Pixels(), screen_);
  mouse.Show();
  mouse.Show();  // never nested: the second would keep the pointer itself as the screen under it
  EXPECT_EQ(Pixels(), Expected(cgcPlus, 300, 300));
  mouse.Hide();
  EXPECT_EQ(Pixels(), screen_);
  mouse.Show();
  mouse.SetCursor(gcHand);
  // The driver's hand is laid over the picture shown and not written to the framebuffer, so the
  // pixels are the plain screen again while Shown reports white.
  EXPECT_EQ(Pixels(), screen_);
  EXPECT_EQ(Shown(300, 300), 0xFFFFFFu);
}

TEST_F(ColorCursorTest, MouseMoveCarriesItInsideTheLimitsShownOrHidden) {
  StartEventMode();
  Report(200, 150);
  mouse.SetCursor(cgcPlus);
  mouse.Move(100, 120);
  EXPECT_EQ(Pixels(), Expected(cgcPlus, 100, 120));
  mouse.Hide();
  mouse.xLimit(10, 600);
  // x = 5 is below the limit and becomes 10. The pointer is hidden, so the new place shows only at
  // the next Show.
  mouse.Move(5, 60);
  EXPECT_EQ(Pixels(), screen_);
  mouse.Show();
  EXPECT_EQ(Pixels(), Expected(cgcPlus, 10, 60));
  mouse.Hide();
  EXPECT_EQ(Pixels(), screen_);
}

TEST_F(ColorCursorTest, SetAgainWhileHiddenItAppearsWhereTheDeviceIsNotWhereItWasLastDrawn) {
  StartEventMode();
  Report(200, 150);
  mouse.SetCursor(cgcPlus);
  mouse.SetCursor(gcHand);
  Report(300, 200);  // the hand follows; the colour pointer does not
  mouse.Hide();
  // The colour pointer's own position is still (200, 150) from before the hand took over; setting
  // it again must refresh that without drawing, as the mouse is hidden.
  mouse.SetCursor(cgcPlus);
  EXPECT_EQ(Pixels(), screen_);
  mouse.Show();
  EXPECT_EQ(Pixels(), Expected(cgcPlus, 300, 200));
  mouse.Hide();
  EXPECT_EQ(Pixels(), screen_);
}

}  // namespace
}  // namespace mouse_test
