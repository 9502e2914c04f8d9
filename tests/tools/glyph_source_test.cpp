// Reading the glyph source: line pieces of at most 79 characters, the cells a row sets, and the
// normalised copy.
#include "tools/picpack/glyph_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace picpack {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A read-only stream over `text`, which must outlive it.
File ReadFrom(std::string& text) {
  return File(fmemopen(text.data(), text.size(), "r"));
}

std::vector<std::string> AllPieces(std::string text) {
  File file = ReadFrom(text);
  std::vector<std::string> pieces;
  while (auto piece = ReadLinePiece(file.get())) pieces.push_back(*piece);
  return pieces;
}

TEST(ReadLinePieceTest, LinesLongerThan78CharactersCountAsMoreThanOneLine) {
  const std::string c78(78, 'x'), c79(79, 'y'), c200(200, 'z');
  EXPECT_EQ(AllPieces(c78 + "\n" + "a\n"), (std::vector<std::string>{c78 + "\n", "a\n"}));
  EXPECT_EQ(AllPieces(c79 + "\n"), (std::vector<std::string>{c79, "\n"}));
  EXPECT_EQ(AllPieces(c200 + "\n"),
            (std::vector<std::string>{c200.substr(0, 79), c200.substr(0, 79),
                                      std::string(42, 'z') + "\n"}));
  EXPECT_EQ(AllPieces("no end"), (std::vector<std::string>{"no end"}));
  EXPECT_EQ(AllPieces("\n\n"), (std::vector<std::string>{"\n", "\n"}));
  EXPECT_TRUE(AllPieces("").empty());
  EXPECT_FALSE(ReadLinePiece(nullptr).has_value());
}

// The source is text: CR LF ends a line as LF does, so a row written on another system reads the
// same; a CR alone is one more character of the line.
TEST(ReadLinePieceTest, CrLfEndsALineLikeLf) {
  const std::string c78(78, 'x'), c79(79, 'y');
  EXPECT_EQ(AllPieces(c78 + "\r\n" + "a\r\n"), (std::vector<std::string>{c78 + "\n", "a\n"}));
  EXPECT_EQ(AllPieces(c79 + "\r\n"), (std::vector<std::string>{c79, "\n"}));
  EXPECT_EQ(AllPieces(std::string(77, 'w') + "\r\r\n"),
            (std::vector<std::string>{std::string(77, 'w') + "\r\n"}));
  EXPECT_EQ(AllPieces("a\rb\n\r"), (std::vector<std::string>{"a\rb\n", "\r"}));
}

TEST(RowCellsTest, OnlyTheCharacterOneAmongTheFirst24SetsACell) {
  struct Case {
    std::string row;
    std::string cells;  // cell 1 first
  };
  const std::vector<Case> cases = {
      {"1", "100000000000000000000000"},
      {"1" + std::string(23, 'x') + "1111", "100000000000000000000000"},
      {"1.1 101\t1 0" + std::string(13, '1'), "101010101001111111111111"},
      {std::string("1\0"
                   "1",
                   3),
       "101000000000000000000000"},
      {"111\r\n", "111000000000000000000000"},
      {"", "000000000000000000000000"},
      {std::string(30, '1'), "111111111111111111111111"},
  };
  for (const Case& c : cases) {
    const GlyphRow cells = RowCells(c.row);
    std::string got;
    for (int col = 0; col < kCellsPerRow; ++col) got += cells[col] ? '1' : '0';
    EXPECT_EQ(got, c.cells) << "row \"" << c.row << "\"";
  }
}

// Reads `source` through convert and returns the copy.
std::string Convert(std::string source) {
  File src = ReadFrom(source);
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* dest = open_memstream(&buffer, &size);
  convert(src.get(), dest);
  std::fclose(dest);
  std::string copy(buffer, size);
  std::free(buffer);
  return copy;
}

TEST(ConvertTest, CopyHas14BlocksOf24NormalisedRowsAndAnEmptyLine) {
  // Block 1 is full of odd rows and separators that hold cells; the source stops inside block 2.
  std::string source = "1.1\n" + std::string(40, '1') + "\n" + "x1\n";
  for (int row = 4; row <= 24; ++row) source += "0\n";
  source += "1111 separator\n";
  source += "  1\n";
  const std::string copy = Convert(source);

  std::string expected =
      "101000000000000000000000\n" + std::string(24, '1') + "\n" + "010000000000000000000000\n";
  for (int row = 4; row <= 24; ++row) expected += std::string(24, '0') + "\n";
  expected += "\n";
  expected += "001000000000000000000000\n";
  for (int row = 2; row <= 24; ++row) expected += std::string(24, '0') + "\n";
  expected += "\n";
  for (int block = 3; block <= kBlocks; ++block) {
    for (int row = 1; row <= 24; ++row) expected += std::string(24, '0') + "\n";
    expected += "\n";
  }
  EXPECT_EQ(copy, expected);
  // The copy is a source of its own and converts to itself.
  EXPECT_EQ(Convert(copy), copy);
}

}  // namespace
}  // namespace picpack
