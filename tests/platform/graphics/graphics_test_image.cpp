// Stored images: their size, their bytes, and putting them back in each mode and under clipping.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/graphics/graphics.h"
#include "tests/platform/graphics/graphics_test_support.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::string>;

// Adds a way to lift a block of the screen as raw record bytes, so that the tests below can
// compare records or put them back.
class GraphicsImageTest : public GraphicsTest {
 protected:
  // The buffer is sized by ImageSize for the same corners GetImage is given, so the record fits
  // exactly. Corners are relative to the current viewport.
  static Bytes Get(int left, int top, int right, int bottom) {
    Bytes image(ImageSize(left, top, right, bottom));
    GetImage(left, top, right, bottom, image.data());
    return image;
  }
};

TEST_F(GraphicsImageTest, SizeIsFourPlanesOfWholeBytesAndSixMore) {
  struct Case {
    int left, top, right, bottom;
    unsigned bytes;
  };
  // Size is 6 + 4 * ceil(width / 8) * height: 35 by 35 takes 5 bytes a plane row, so 6 + 4 * 5 *
  // 35 = 706. Width minus one must fit the 16-bit header field, so 65536 columns pass and 65537
  // give 0.
  for (const Case& c : {
           Case{0, 0, 34, 34, 706},  // a piece
           Case{0, 0, 32, 33, 686},  // the mark, 33 to 40 wide
           Case{5, 5, 44, 38, 686},  //
           Case{0, 0, 0, 0, 10},     // one pixel
           Case{34, 34, 0, 0, 706},  // corners crossed
           Case{0, 0, 639, 479, 153606},
           Case{0, 0, 65535, 0, 32774},  // the widest record there is
           Case{0, 0, 65536, 0, 0},
           Case{INT_MIN, 0, INT_MAX, 0, 0},
       }) {
    EXPECT_EQ(ImageSize(c.left, c.top, c.right, c.bottom), c.bytes)
        << c.left << "," << c.top << "-" << c.right << "," << c.bottom;
  }
}

TEST_F(GraphicsImageTest, RecordHoldsHeaderThenFourPlanesARowThenTwoZeros) {
  SetViewPort(100, 50, 639, 479, true);  // coordinates are relative
  PutPixel(0, 0, 1);
  PutPixel(9, 0, 8);
  PutPixel(1, 1, 6);
  // Column 10 shares a plane byte with column 9; if the unused bits were not cleared it would show
  // as 0x20 in row 0.
  PutPixel(10, 0, 15);                                                   // just outside
  // Plane 0 holds the lowest colour bit and the leftmost pixel is the top bit. Colour 8 at column
  // 9 is therefore 0x40 in the second byte of plane 3, and colour 6 at column 1 sets 0x40 in
  // planes 1 and 2.
  EXPECT_EQ(Get(0, 0, 9, 1), (Bytes{9,    0, 1,    0,                    // W - 1, H - 1
                                    0x80, 0, 0,    0, 0,    0, 0, 0x40,  // row 0: planes 0 to 3
                                    0,    0, 0x40, 0, 0x40, 0, 0, 0,     // row 1
                                    0,    0}));
  // A tall record says its height in both bytes; off the screen reads as 0.
  const Bytes tall = Get(-100, -50, -100, 299);
  // Rows -50 to 299 make H - 1 = 349 = 0x15D, stored low byte first.
  EXPECT_EQ(Bytes(tall.begin(), tall.begin() + 4), (Bytes{0, 0, 0x5D, 0x01}));
  SetViewPort(0, 0, 639, 479, true);
  SetFillColor(7);
  Bar(0, 0, 639, 479);
  // Only the bottom right pixel of this 2 by 2 block is on the screen; its colour 7 sets bit 0x40
  // in planes 0 to 2 of the second row.
  const Bytes edge = Get(-1, -1, 0, 0);
  EXPECT_EQ(edge, (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0x40, 0x40, 0x40, 0, 0, 0}));
}

TEST_F(GraphicsImageTest, PutCombinesWithWhatIsThereByItsMode) {
  // Every image index over every screen index, in all five modes.
  for (int s = 0; s < 16; ++s) {
    for (int d = 0; d < 16; ++d) {
      // Column 16 * s + d stands for one pair: row 0 holds the image index, row 1 keeps the
      // untouched screen index, and row 2 is where each mode is tried.
      PutPixel(16 * s + d, 0, s);
      PutPixel(16 * s + d, 1, d);
    }
  }
  const Bytes source = Get(0, 0, 255, 0);
  struct Case {
    PutMode mode;
    int (*expected)(int s, int d);
  };
  for (const Case& c : {Case{PutMode::kCopy, [](int s, int) { return s; }},
                        Case{PutMode::kXor, [](int s, int d) { return s ^ d; }},
                        Case{PutMode::kOr, [](int s, int d) { return s | d; }},
                        Case{PutMode::kAnd, [](int s, int d) { return s & d; }},
                        Case{PutMode::kNot, [](int s, int) { return ~s & 15; }}}) {
    // Each put overwrites row 2, so it is restored from row 1 before the next mode.
    for (int x = 0; x < 256; ++x) At(x, 2) = At(x, 1);
    PutImage(0, 2, source.data(), c.mode);
    for (int s = 0; s < 16; ++s) {
      for (int d = 0; d < 16; ++d) {
        ASSERT_EQ(At(16 * s + d, 2), c.expected(s, d)) << int(c.mode) << ": " << s << " " << d;
      }
    }
  }
  for (int x = 0; x < 256; ++x) At(x, 2) = At(x, 1);
  // A mode value past the five leaves the screen as it was.
  PutImage(0, 2, source.data(), PutMode(5));
  EXPECT_EQ(Region(0, 2, 256, 1), Region(0, 1, 256, 1));
}

TEST_F(GraphicsImageTest, PieceInOrModeLeavesTheBoardOutsideItsDisc) {
  // A piece as the image tool makes it: disc 13, glyph pixels 9, 0 around.
  Disc(17, 17, 17, 13);
  // 9 and 13 both contain bit 0, so OR over board index 1 or line index 0 gives exactly the
  // piece's own colour.
  for (int i = 8; i < 27; ++i) PutPixel(i, 17, 9);
  const Bytes piece = Get(0, 0, 34, 34);
  // The board: index 1 with grid lines in 0 through the point.
  SetFillColor(1);
  Bar(100, 100, 160, 160);
  SetColor(0);
  Line(100, 130, 160, 130);
  Line(130, 100, 130, 160);
  // Taken before the put, as the reference for pixels where the image is 0.
  const Rows board = Region(113, 114, 35, 35);
  PutImage(113, 114, piece.data(), PutMode::kOr);
  const Rows drawn = Region(113, 114, 35, 35);
  const Rows image = Region(0, 0, 35, 35);
  for (int y = 0; y < 35; ++y) {
    for (int x = 0; x < 35; ++x) {
      ASSERT_EQ(drawn[y][x], image[y][x] == '.' ? board[y][x] : image[y][x]) << x << "," << y;
    }
  }
}

TEST_F(GraphicsImageTest, PutIsClippedToTheViewportAtEveryEdge) {
  // Sixteen different colours make any shifted or swapped pixel visible.
  for (int i = 0; i < 16; ++i) PutPixel(i % 4, i / 4, i);
  const Bytes square = Get(0, 0, 3, 3);
  SetViewPort(50, 60, 54, 64, true);
  for (auto [x, y] : {std::pair{-2, -2}, {3, 3}}) PutImage(x, y, square.data(), PutMode::kCopy);
  // The region reaches one pixel beyond the viewport on each side to catch spills. The put at -2
  // leaves image columns and rows 2 and 3, colours 10, 11, 14 and 15; the put at 3 leaves 0, 1, 4
  // and 5.
  EXPECT_EQ(Region(49, 59, 7, 7), (Rows{".......",  //
                                        ".ab....",  //
                                        ".ef....",  //
                                        ".......",  //
                                        ".....1.",  //
                                        "....45.",  //
                                        "......."}));
}

TEST_F(GraphicsImageTest, AWideImageCutInsideItsBytesKeepsEachPixelInItsColumn) {
  // 21 columns: three plane bytes a row, the last one partly used; the cut falls inside bytes.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 21; ++x) PutPixel(x, y, (x + 5 * y) % 16);
  const Bytes wide = Get(0, 0, 20, 2);
  for (PutMode mode : {PutMode::kCopy, PutMode::kXor}) {
    // The viewport left by the previous mode would clip and shift the background bar.
    SetViewPort(0, 0, 639, 479, true);
    SetFillColor(3);
    Bar(90, 100, 140, 110);
    SetViewPort(111, 100, 118, 110, true);  // columns 11 to 18 of an image put at 100
    PutImage(-11, 1, wide.data(), mode);
    for (int y = 0; y < 3; ++y) {
      for (int x = 95; x < 125; ++x) {
        const int column = x - 100;
        const bool inside = column >= 11 && column <= 18;
        const int image = (column + 5 * y) % 16;
        // At column 12 of row 0 the image is 12, so copy gives 12 and XOR over the background
        // gives 3 ^ 12 = 15.
        const int expected = !inside ? 3 : mode == PutMode::kCopy ? image : 3 ^ image;
        ASSERT_EQ(At(x, 101 + y), expected) << int(mode) << ": " << x << "," << y;
      }
    }
  }
}

TEST_F(GraphicsImageTest, CheckedPutRefusesARecordShorterThanItsHeader) {
  SetFillColor(5);
  Bar(0, 0, 34, 34);
  Bytes piece = Get(0, 0, 34, 34);
  ClearViewPort();
  // 705 bytes remain where the header calls for 706.
  piece.pop_back();
  EXPECT_FALSE(PutImage(0, 0, std::span<const uint8_t>(piece), PutMode::kCopy));
  // Three bytes cannot even hold the four-byte width and height.
  EXPECT_FALSE(PutImage(0, 0, std::span<const uint8_t>(piece.data(), 3), PutMode::kCopy));
  EXPECT_EQ(CountAll(5), 0);
  // The byte removed was one of the two closing zeros, so this restores the record exactly.
  piece.push_back(0);
  EXPECT_TRUE(PutImage(0, 0, std::span<const uint8_t>(piece), PutMode::kCopy));
  EXPECT_EQ(CountAll(5), 35 * 35);
}

}  // namespace
}  // namespace platform
