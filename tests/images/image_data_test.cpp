// The data files the build makes, read by LoadImage as the client reads them: the committed glyph
// source, tradchar.dat made from it, box.dat, and both put over the board as the client puts them.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "images/image_record.h"
#include "images/load_image.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "tests/images/image_files.h"

namespace images::testing {
namespace {

// Checks the built picture files at two levels. The first tests work on bytes: they parse the
// glyph source, hold the piece file against it record by record, and judge the mark by the colours
// it would give. The fixture's tests then load the same files with LoadImage and compare the
// screen before and after a put with the decoded records, so they rest on SetUp having opened
// graphics and drawn the board.
const std::filesystem::path kBin = XJ_BIN_DIR;

// The EGA codes that client mode programs into the sixteen slots.
constexpr std::array<uint8_t, 16> kClientPalette = {0,  38, 39, 63, 24, 1,  20, 0,
                                                    56, 36, 58, 59, 60, 63, 7,  63};
constexpr int kPieceIndices[] = {0, 1, 3, 7, 9, 13};  // lines, board, glyphs and discs

// Cuts the 350 lines into 14 groups of 25; the last line of a group is checked for length but not
// stored. Line index 60, for instance, fills row 10 of glyph 2. Only '1' sets a cell, and cells
// past the end of a short line stay clear from the initialisation.
std::array<Glyph, 14> CommittedGlyphs() {
  std::ifstream in(std::string(XJ_SOURCE_DIR) + "/assets/tradchar.asc");
  std::array<Glyph, 14> glyphs{};
  std::string line;
  for (int n = 0; n < 350; ++n) {
    EXPECT_TRUE(std::getline(in, line)) << "line " << n + 1;
    EXPECT_LE(line.size(), 78u) << "line " << n + 1;
    if (n % 25 == 24) continue;
    for (int c = 0; c < kGlyphCells && c < int(line.size()); ++c) {
      glyphs[n / 25][n % 25][c] = line[c] == '1';
    }
  }
  EXPECT_FALSE(std::getline(in, line)) << "the source has more than 350 lines";
  return glyphs;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(ImageDataTest, PieceFileHoldsTheCommittedGlyphs) {
  const std::array<Glyph, 14> glyphs = CommittedGlyphs();
  std::set<std::string> distinct;
  for (const Glyph& glyph : glyphs) {
    std::string cells;
    int set = 0;
    for (const auto& row : glyph) {
      cells += row.to_string();
      set += int(row.count());
    }
    distinct.insert(cells);
    EXPECT_GE(set, 40);
  }
  EXPECT_EQ(distinct.size(), 14u);

  const std::string data = ReadFile(kBin / "tradchar.dat");
  ASSERT_EQ(data.size(), 14 * kPieceRecordBytes);
  for (int k = 0; k < 14; ++k) {
    // Records 0 to 6 are side 0 and 7 to 13 side 1, so record 9 must show glyph 9 on side 1.
    EXPECT_EQ(
        PieceFault(Bytes(data.substr(k * kPieceRecordBytes, kPieceRecordBytes)), k / 7, glyphs[k]),
        "")
        << "record " << k;
  }
}

// Sums the differences of the three 8-bit colour channels, so the result runs from 0 to 765;
// 0x000000 against 0x5555AA gives 85 + 85 + 170 = 340.
int ColourDistance(uint8_t a, uint8_t b) {
  const uint32_t x = platform::EgaToRgb(a), y = platform::EgaToRgb(b);
  int distance = 0;
  for (int shift : {0, 8, 16})
    distance += std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF));
  return distance;
}

TEST(ImageDataTest, MarkIsOneRecordWhoseXorShowsOverEveryPieceAndBoardIndex) {
  const std::string box = ReadFile(kBin / "box.dat");
  ASSERT_EQ(box.size(), kBoxRecordBytes);
  const auto picture = DecodeRecord(Bytes(box));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->height_px, kBoxHeightPx);
  EXPECT_GE(picture->width_px, 33);
  EXPECT_LE(picture->width_px, 40);
  std::set<int> marks(picture->pixels.begin(), picture->pixels.end());
  // Index 0 leaves a pixel as it is under XOR, so it marks nothing; with no other index the loops
  // below would have nothing to check.
  marks.erase(0);
  ASSERT_FALSE(marks.empty());
  for (int mark : marks) {
    for (int under : kPieceIndices) {
      // Colours are compared, not indices, because slots can share one: 3, 13 and 15 all hold 63.
      // A mark index of 10 over 13 would select slot 7, which is code 0 against 63.
      EXPECT_GE(ColourDistance(kClientPalette[under ^ mark], kClientPalette[under]), 192)
          << "mark index " << mark << " over index " << under;
    }
  }
}

// The board as client mode draws it, with a point's crossing lines, and the real files loaded.
class ImagesOnBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(kBin);
    platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    int driver = 0, mode = 0;
    ASSERT_EQ(platform::InitGraph(driver, mode), platform::GraphError::kOk);
    LoadImage("tradchar.dat");
    platform::SetFillColor(1);
    platform::Bar(0, 0, 639, 479);
    platform::SetColor(0);
    // The lines lie at 100, 140, 180 and 220, so a 35-pixel square centred on a crossing reaches
    // no other line.
    for (int k = 0; k < 4; ++k) {
      platform::Line(0, 100 + 40 * k, 639, 100 + 40 * k);
      platform::Line(100 + 40 * k, 0, 100 + 40 * k, 479);
    }
  }
  void TearDown() override {
    ReleaseImages();
    platform::CloseGraph();
    platform::InstallHost(nullptr);
    std::filesystem::current_path(previous_);
  }

  static std::vector<int> Square(int left, int top, int width, int height) {
    std::vector<int> pixels;
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) pixels.push_back(platform::GetPixel(x, y));
    }
    return pixels;
  }

  std::filesystem::path previous_;
};

TEST_F(ImagesOnBoardTest, PiecesPutWithOrShowTheirOwnIndicesAndLeaveTheBoardOutside) {
  for (int side = 0; side < kSides; ++side) {
    for (int token = 0; token < kPiecesPerSide; ++token) {
      // The piece's centre on a crossing of two lines.
      const int left = 100 + 40 * (token % 3) - 17, top = 100 + 40 * side - 17;
      const std::vector<int> board = Square(left, top, 35, 35);
      const auto record = DecodeRecord({piece_image[side][token].get(), kPieceRecordBytes});
      ASSERT_TRUE(record.has_value());
      platform::PutImage(left, top, piece_image[side][token].get(), platform::PutMode::kOr);
      const std::vector<int> shown = Square(left, top, 35, 35);
      for (int i = 0; i < 35 * 35; ++i) {
        const int own = record->pixels[i];
        // OR keeps a piece's index over the board only if that index has bit 0 set, since the
        // board is 1: 9 | 1 is 9, but 12 | 1 would show as 13. The lines are 0 and change nothing.
        ASSERT_EQ(shown[i], own == 0 ? board[i] : own)
            << "side " << side << " token " << token << " pixel " << i % 35 << "," << i / 35;
      }
      // Put the board back for the next piece.
      platform::SetFillColor(1);
      // Tokens 0, 3 and 6 share a crossing, so a leftover piece would mix into the next OR.
      platform::Bar(left, top, left + 34, top + 34);
      platform::SetColor(0);
      platform::Line(left, top + 17, left + 34, top + 17);
      platform::Line(left + 17, top, left + 17, top + 34);
    }
  }
}

TEST_F(ImagesOnBoardTest, MarkChangesEveryPixelItCoversAndASecondXorRemovesIt) {
  const int left = 140 - 17, top = 140 - 17;
  platform::PutImage(left, top, piece_image[0][5].get(), platform::PutMode::kOr);
  const std::vector<int> before = Square(left, top, 35, 34);
  const auto mark = DecodeRecord({box_image.get(), kBoxRecordBytes});
  ASSERT_TRUE(mark.has_value());
  platform::PutImage(left, top, box_image.get(), platform::PutMode::kXor);
  const std::vector<int> marked = Square(left, top, 35, 34);
  int changed = 0;
  for (int i = 0; i < 35 * 34; ++i) {
    const int x = i % 35, y = i / 35;
    // The mark may be narrower than the 35 columns compared, and columns past its width must stay
    // as they were.
    const int bits = x < mark->width_px ? mark->At(x, y) : 0;
    EXPECT_EQ(marked[i], before[i] ^ bits) << x << "," << y;
    changed += marked[i] != before[i];
  }
  // An almost empty mark would pass the pixel checks above, so a minimum of change is asked for as
  // well.
  EXPECT_GT(changed, 100);
  platform::PutImage(left, top, box_image.get(), platform::PutMode::kXor);
  EXPECT_EQ(Square(left, top, 35, 34), before);
}

}  // namespace
}  // namespace images::testing
