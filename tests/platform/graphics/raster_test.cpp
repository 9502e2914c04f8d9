// The painter and the stored-image get and put on bitmaps of a few pixels, every pixel checked.
// Each bitmap's rows are wider in memory than in pixels, and the bytes between must survive
// every primitive untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/detail/box_fill.h"
#include "platform/graphics/graphics_image.h"
#include "platform/graphics/graphics_raster.h"

namespace platform::raster {
namespace {

using Rows = std::vector<std::string>;

constexpr uint8_t kPadding = 0xEE;  // no palette index: any write there shows
constexpr size_t kSpareBytes = 3;   // of each row, past its pixels

// A bitmap written as rows of text, one hex digit a pixel ('.' for 0), and read back the same way.
class TinyBitmap {
 public:
  explicit TinyBitmap(const Rows& rows)
      : width_px_(int(rows[0].size())),
        height_px_(int(rows.size())),
        stride_(rows[0].size() + kSpareBytes),
        bytes_(stride_ * rows.size(), kPadding) {
    for (int y = 0; y < height_px_; ++y) {
      for (int x = 0; x < width_px_; ++x) {
        const char c = rows[y][x];
        bytes_[y * stride_ + x] = uint8_t(c == '.' ? 0 : std::stoi(std::string(1, c), nullptr, 16));
      }
    }
  }
  TinyBitmap(int width_px, int height_px)
      : TinyBitmap(Rows(height_px, std::string(width_px, '.'))) {}

  Canvas Whole() { return WholeCanvas(bytes_.data(), width_px_, height_px_, stride_); }
  Canvas ClippedTo(const Rect& clip) { return Clipped(Whole(), clip); }

  uint8_t At(int x, int y) const { return bytes_[y * stride_ + x]; }
  Rows Picture() const {
    Rows rows;
    for (int y = 0; y < height_px_; ++y) {
      std::string row;
      for (int x = 0; x < width_px_; ++x) {
        const uint8_t index = At(x, y);
        row += index == 0 ? '.' : index < 16 ? "0123456789abcdef"[index] : '?';
      }
      rows.push_back(row);
    }
    return rows;
  }
  bool PaddingIntact() const {
    for (int y = 0; y < height_px_; ++y) {
      for (size_t x = size_t(width_px_); x < stride_; ++x) {
        if (bytes_[y * stride_ + x] != kPadding) return false;
      }
    }
    return true;
  }

 private:
  int width_px_, height_px_;
  size_t stride_;
  std::vector<uint8_t> bytes_;
};

constexpr Rect kNoClip = {-1, -1, -1, -1};  // a case's marker for the whole bitmap

Canvas CanvasFor(TinyBitmap& bitmap, const Rect& clip) {
  return clip.left < 0 ? bitmap.Whole() : bitmap.ClippedTo(clip);
}

TEST(RasterTest, FillRectTakesBothCornersInAnyOrderWithinTheClip) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    Rect clip;
    Rows expected;
  };
  const Case cases[] = {
      {"crossed corners", 4, 2, 1, 1, kNoClip, {"......", ".5555.", ".5555.", "......"}},
      {"one pixel", 5, 3, 5, 3, kNoClip, {"......", "......", "......", ".....5"}},
      {"past every edge", -3, -3, 100, 100, {2, 0, 5, 1}, {"..5555", "..5555", "......", "......"}},
      {"beside the clip", 0, 0, 1, 3, {2, 0, 5, 3}, {"......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    TinyBitmap bitmap(6, 4);
    FillRect(CanvasFor(bitmap, c.clip), c.x1, c.y1, c.x2, c.y2, 5);
    EXPECT_EQ(bitmap.Picture(), c.expected) << c.what;
    EXPECT_TRUE(bitmap.PaddingIntact()) << c.what;
  }
}

TEST(RasterTest, PlotPixelSetsOnlyPixelsInsideTheClip) {
  TinyBitmap bitmap(4, 3);
  const Canvas canvas = bitmap.ClippedTo({1, 0, 3, 1});
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {3, 1}, {3, 2}, {4, 1}, {-1, -1}}) {
    PlotPixel(canvas, x, y, 9);
  }
  EXPECT_EQ(bitmap.Picture(), (Rows{".9..", "...9", "...."}));
  EXPECT_TRUE(bitmap.PaddingIntact());
}

TEST(RasterTest, LinesRoundHalvesAwayFromTheirStartAndKeepTheirPatternWhenClipped) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    uint16_t pattern;
    Rect clip;
    Rows expected;
  };
  const Case cases[] = {
      {"shallow",
       0,
       0,
       6,
       2,
       0xFFFF,
       kNoClip,
       {"77.....", "..777..", ".....77", ".......", "......."}},
      {"shallow, clipped",
       0,
       0,
       6,
       2,
       0xFFFF,
       {2, 0, 4, 4},
       {".......", "..777..", ".......", ".......", "......."}},
      {"a half, forward",
       0,
       0,
       2,
       1,
       0xFFFF,
       kNoClip,
       {"7......", ".77....", ".......", ".......", "......."}},
      {"a half, backward",
       2,
       1,
       0,
       0,
       0xFFFF,
       kNoClip,
       {"77.....", "..7....", ".......", ".......", "......."}},
      {"steep",
       1,
       0,
       2,
       4,
       0xFFFF,
       kNoClip,
       {".7.....", ".7.....", "..7....", "..7....", "..7...."}},
      {"one point",
       6,
       4,
       6,
       4,
       0xFFFF,
       kNoClip,
       {".......", ".......", ".......", ".......", "......7"}},
      {"pattern",
       0,
       3,
       6,
       3,
       0xA000,
       kNoClip,
       {".......", ".......", ".......", "7.7....", "......."}},
      // Pixel 16 of the line is the first on the bitmap and takes bit 15 again.
      {"pattern from off the bitmap",
       -16,
       1,
       6,
       1,
       0x8000,
       kNoClip,
       {".......", "7......", ".......", ".......", "......."}},
      {"outside the clip",
       0,
       4,
       6,
       4,
       0xFFFF,
       {0, 0, 6, 3},
       {".......", ".......", ".......", ".......", "......."}},
  };
  for (const Case& c : cases) {
    TinyBitmap bitmap(7, 5);
    DrawLine(CanvasFor(bitmap, c.clip), c.x1, c.y1, c.x2, c.y2, 7, c.pattern);
    EXPECT_EQ(bitmap.Picture(), c.expected) << c.what;
    EXPECT_TRUE(bitmap.PaddingIntact()) << c.what;
  }
}

TEST(RasterTest, CirclesAreMidpointOutlinesCutByTheClip) {
  struct Case {
    const char* what;
    int cx, cy, radius;
    Rect clip;
    Rows expected;
  };
  const Case cases[] = {
      {"radius 2", 3, 2, 2, kNoClip, {"..ddd..", ".d...d.", ".d...d.", ".d...d.", "..ddd.."}},
      {"radius 0", 4, 1, 0, kNoClip, {".......", "....d..", ".......", ".......", "......."}},
      {"about a corner", 0, 0, 2, kNoClip, {"..d....", "..d....", "dd.....", ".......", "......."}},
      {"radius 2, clipped",
       3,
       2,
       2,
       {0, 0, 3, 1},
       {"..dd...", ".d.....", ".......", ".......", "......."}},
      // Its box covers the bitmap, its outline passes outside.
      {"around the bitmap",
       3,
       2,
       10,
       kNoClip,
       {".......", ".......", ".......", ".......", "......."}},
      {"negative radius",
       3,
       2,
       -1,
       kNoClip,
       {".......", ".......", ".......", ".......", "......."}},
  };
  for (const Case& c : cases) {
    TinyBitmap bitmap(7, 5);
    DrawCircle(CanvasFor(bitmap, c.clip), c.cx, c.cy, c.radius, 13);
    EXPECT_EQ(bitmap.Picture(), c.expected) << c.what;
    EXPECT_TRUE(bitmap.PaddingIntact()) << c.what;
  }
}

TEST(RasterTest, FloodFillTakesTheFourConnectedRegionWithinTheClip) {
  const Rows walls = {"..4....",  //
                      "..4.44.",  //
                      "444.4..",  //
                      "....4..",  //
                      "....4.."};
  struct Case {
    const char* what;
    Rows before;
    int x, y;
    uint8_t border, fill;
    Rect clip;
    Rows expected;
  };
  const Case cases[] = {
      {"the pocket",
       walls,
       0,
       0,
       4,
       3,
       kNoClip,
       {"334....", "334.44.", "444.4..", "....4..", "....4.."}},
      {"around the walls",
       walls,
       3,
       0,
       4,
       3,
       kNoClip,
       {"..43333", "..43443", "4443433", "3333433", "3333433"}},
      {"clipped",
       walls,
       3,
       0,
       4,
       3,
       {3, 0, 6, 1},
       {"..43333", "..43443", "444.4..", "....4..", "....4.."}},
      {"seed on the border", walls, 2, 0, 4, 3, kNoClip, walls},
      {"seed outside the clip", walls, 0, 0, 4, 3, {3, 0, 6, 4}, walls},
      // Pixels already in the fill colour are crossed like any other: here they are the only way
      // into the pocket.
      {"through its own colour",
       {"..4....", "..4.44.", "333.4..", "....4..", "....4.."},
       6,
       4,
       4,
       3,
       kNoClip,
       {"3343333", "3343443", "3333433", "3333433", "3333433"}},
      // The fill colour is the border's, which alone stops it.
      {"in the border colour",
       walls,
       0,
       0,
       4,
       4,
       kNoClip,
       {"444....", "444.44.", "444.4..", "....4..", "....4.."}},
      {"the whole bitmap", {"12", "3.", "56"}, 1, 1, 4, 9, kNoClip, {"99", "99", "99"}},
  };
  for (const Case& c : cases) {
    TinyBitmap bitmap(c.before);
    FloodFill(CanvasFor(bitmap, c.clip), c.x, c.y, c.border, c.fill);
    EXPECT_EQ(bitmap.Picture(), c.expected) << c.what;
    EXPECT_TRUE(bitmap.PaddingIntact()) << c.what;
  }
}

// The fill in a box outlined in the border colour changes what the flood fill changes, by
// whichever way it takes: at once for an inside of one colour, the flood fill and then memory for
// any other, and nothing (leaving it to the flood fill) where the fill could leave the box.
TEST(RasterTest, BoxFillChangesWhatTheFloodFillChangesByEachWay) {
  enum class Way { kUniform, kRemembered, kRefused };
  struct Case {
    const char* what;
    Rows before;
    Rect box;
    int x, y;
    uint8_t border, fill;
    Rect clip;
    Way way;
  };
  const Rect box = {1, 0, 6, 4}, low = {1, 1, 6, 4};
  // Each case: the picture, then the box, the seed, the colours, the clip and the way.
  // clang-format off
  const Case cases[] = {
      {"one colour",
       {"......4", ".444444", ".4....4", ".4....4", ".444444"},
       low, 3, 2, 4, 3, kNoClip, Way::kUniform},
      {"one colour, filled in the border colour",
       {"1444444", "14aaaa4", "14aaaa4", "14aaaa4", "1444444"},
       box, 2, 2, 4, 4, kNoClip, Way::kUniform},
      {"a pocket the fill cannot reach",
       {"9444444", "94.4..4", "9444..4", "94....4", "9444444"},
       box, 5, 3, 4, 2, kNoClip, Way::kRemembered},
      {"lines and a piece",
       {"4444444", "4.56.44", "4.7..44", "44.2.44", "4444444"},
       {0, 0, 6, 4}, 3, 2, 4, 4, kNoClip, Way::kRemembered},
      {"a gap in the outline",
       {"......4", ".44.444", ".4....4", ".4....4", ".444444"},
       low, 3, 2, 4, 3, kNoClip, Way::kRefused},
      {"cut by the clip",
       {"......4", ".444444", ".4....4", ".4....4", ".444444"},
       low, 3, 2, 4, 3, {0, 0, 5, 4}, Way::kRefused},
      {"seed of the border colour",
       {"......4", ".444444", ".4.4..4", ".4....4", ".444444"},
       low, 3, 2, 4, 3, kNoClip, Way::kRefused},
      {"seed on the outline",
       {"......4", ".444444", ".4....4", ".4....4", ".444444"},
       low, 1, 2, 4, 3, kNoClip, Way::kRefused},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TinyBitmap want(c.before);
    FloodFill(CanvasFor(want, c.clip), c.x, c.y, c.border, c.fill);
    BoxFill boxes;
    // The second time, the same inside is answered from memory when it was not of one colour.
    for (int pass = 0; pass < 2; ++pass) {
      TinyBitmap have(c.before);
      const bool done = boxes.Fill(CanvasFor(have, c.clip), c.box, c.x, c.y, c.border, c.fill);
      if (c.way == Way::kRefused) {
        EXPECT_FALSE(done);
        EXPECT_EQ(have.Picture(), c.before);
        continue;
      }
      EXPECT_TRUE(done);
      EXPECT_EQ(have.Picture(), want.Picture()) << "pass " << pass;
      EXPECT_TRUE(have.PaddingIntact());
    }
    const BoxFill::Counts& n = boxes.counts();
    EXPECT_EQ(n.uniform, c.way == Way::kUniform ? 2 : 0);
    EXPECT_EQ(n.filled, c.way == Way::kRemembered ? 1 : 0);
    EXPECT_EQ(n.remembered, c.way == Way::kRemembered ? 1 : 0);
  }
}

TEST(RasterTest, ImageGetReadsTheWholeBitmapAndPutCombinesWithinTheClip) {
  TinyBitmap source({"1234", "5.6f"});
  std::vector<uint8_t> record(image::RecordBytes(6, 4));
  // One pixel more than the bitmap on every side: the clip does not limit getting.
  image::Get(source.ClippedTo({0, 0, 0, 0}), 4, 2, -1, -1, record.data());
  EXPECT_EQ(record, (std::vector<uint8_t>{5,    0,    3,    0,     // W - 1, H - 1
                                          0,    0,    0,    0,     // row -1: planes 0 to 3
                                          0x50, 0x30, 0x08, 0x00,  // row 0
                                          0x48, 0x18, 0x58, 0x08,  // row 1
                                          0,    0,    0,    0,     // row 2
                                          0,    0}));
  EXPECT_TRUE(source.PaddingIntact());

  struct Case {
    const char* what;
    int x, y;
    PutMode mode;
    Rect clip;
    Rows expected;
  };
  const Rows before = {"88888", "88888", "88888", "88888"};
  const Case cases[] = {
      {"copy", -1, -1, PutMode::kCopy, kNoClip, {"1234.", "5.6f.", ".....", "88888"}},
      {"copy, clipped", 0, 0, PutMode::kCopy, {1, 1, 4, 2}, {"88888", "81234", "85.6f", "88888"}},
      {"xor", 0, 0, PutMode::kXor, kNoClip, {"88888", "89abc", "8d8e7", "88888"}},
      {"or", 0, 0, PutMode::kOr, kNoClip, {"88888", "89abc", "8d8ef", "88888"}},
      {"and", 0, 0, PutMode::kAnd, kNoClip, {".....", ".....", "....8", "....."}},
      {"not", 0, 0, PutMode::kNot, kNoClip, {"fffff", "fedcb", "faf9.", "fffff"}},
      {"unknown mode", 0, 0, PutMode(5), kNoClip, before},
      {"off the bitmap", 5, 0, PutMode::kCopy, kNoClip, before},
  };
  for (const Case& c : cases) {
    TinyBitmap target(before);
    image::Put(CanvasFor(target, c.clip), c.x, c.y, record, c.mode);
    EXPECT_EQ(target.Picture(), c.expected) << c.what;
    EXPECT_TRUE(target.PaddingIntact()) << c.what;
  }
}

// A record put pixel by pixel: each index read from its four planes, combined, kept in the clip.
void PutPixelByPixel(const Canvas& canvas, int x, int y, const std::vector<uint8_t>& record,
                     PutMode mode) {
  const int width = int(image::HeaderWidthPx(record.data()));
  const int height = int(image::HeaderHeightPx(record.data()));
  const size_t row_bytes = image::PlaneRowBytes(width);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      if (!canvas.clip.Contains(x + column, y + row)) continue;
      uint8_t index = 0;
      for (int plane = 0; plane < image::kPlanes; ++plane) {
        const uint8_t byte =
            record[image::kHeaderBytes +
                   (size_t(row) * image::kPlanes + size_t(plane)) * row_bytes + size_t(column) / 8];
        if (byte & (0x80 >> (column % 8))) index |= uint8_t(1 << plane);
      }
      uint8_t& pixel = canvas.Row(y + row)[x + column];
      switch (mode) {
        case PutMode::kCopy:
          pixel = index;
          break;
        case PutMode::kXor:
          pixel ^= index;
          break;
        case PutMode::kOr:
          pixel |= index;
          break;
        case PutMode::kAnd:
          pixel &= index;
          break;
        case PutMode::kNot:
          pixel = uint8_t(~index & 0x0F);
          break;
      }
    }
  }
}

// A record put again unchanged is put from what it was decoded to the last time, and one changed
// where it lies is read afresh: put once, twice and three times, changed and put again, in every
// mode, wholly inside the clip and across each of its edges, it sets the pixels a plain put sets.
TEST(RasterTest, ARecordPutAgainSetsThePixelsOfAPlainPut) {
  constexpr int kW = 60, kH = 50;
  const Rect clips[] = {{0, 0, kW - 1, kH - 1}, {11, 9, 47, 40}, {20, 20, 20, 22}};
  const PutMode modes[] = {PutMode::kCopy, PutMode::kXor, PutMode::kOr, PutMode::kAnd,
                           PutMode::kNot};
  Rows picture;
  for (int y = 0; y < kH; ++y) {
    std::string row;
    for (int x = 0; x < kW; ++x) row += "0123456789abcdef"[(x * 5 + y * 3 + x * y) % 16];
    picture.push_back(row);
  }
  for (const int side : {1, 7, 8, 9, 35}) {
    TinyBitmap source(picture);
    std::vector<uint8_t> record(image::RecordBytes(side, side + 1));
    image::Get(source.Whole(), 3, 2, 3 + side - 1, 2 + side, record.data());
    for (const Rect& clip : clips) {
      for (const PutMode mode : modes) {
        for (int x = -side; x < kW; x += 4) {
          for (int y = -side - 1; y < kH; y += 11) {
            TinyBitmap drawn(picture), expected(picture);
            for (int round = 0; round < 4; ++round) {
              if (round == 3) record[image::kHeaderBytes + size_t(round)] ^= 0x5A;
              image::Put(drawn.ClippedTo(clip), x, y, record, mode);
              PutPixelByPixel(expected.ClippedTo(clip), x, y, record, mode);
              ASSERT_EQ(drawn.Picture(), expected.Picture())
                  << side << " wide, mode " << int(mode) << " at (" << x << ", " << y << "), put "
                  << round + 1;
              ASSERT_TRUE(drawn.PaddingIntact());
            }
            record[image::kHeaderBytes + 3] ^= 0x5A;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace platform::raster
