// The text console: windows, cursor moves, character output with its control codes, wrap and
// scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/display.h"

namespace platform {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = std::make_unique<HeadlessHost>();
    host_ = host.get();
    InstallHost(std::move(host));
    ResetConsole();
  }
  void TearDown() override { InstallHost(nullptr); }

  static Cell At(int column, int row) { return TheDisplay().CellAt(column, row); }
  static std::string Row(int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(At(column, row).ch);
    return text;
  }

  HeadlessHost* host_ = nullptr;
};

TEST_F(ConsoleTest, WindowHomesCursorAndMovesAreRelativeAndBounded) {
  Window(1, 2, 80, 24);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(TheDisplay().cursor_row, 2);
  GotoXY(80, 23);
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 23);
  // Outside the window: rejected, the cursor stays.
  for (auto [column, row] : {std::pair{81, 1}, {1, 24}, {0, 5}, {5, 0}}) {
    GotoXY(column, row);
    EXPECT_EQ(WhereX(), 80);
    EXPECT_EQ(WhereY(), 23);
  }
  // A window off the screen is not taken.
  Window(0, 1, 80, 25);
  Window(10, 5, 9, 6);
  EXPECT_EQ(TheDisplay().cursor_row, 24);
}

TEST_F(ConsoleTest, ClearUsesCurrentColoursAndStaysInWindow) {
  Window(1, 1, 80, 1);
  TextColor(15);
  TextBackground(4);
  ClrScr();
  EXPECT_EQ(At(1, 1).attr, 0x4F);
  EXPECT_EQ(At(80, 1).attr, 0x4F);
  EXPECT_EQ(At(1, 2).attr, 0x07);
  CPuts("abcdef");
  GotoXY(3, 1);
  TextBackground(1);
  ClrEol();
  EXPECT_EQ(Row(1, 1, 4), "ab  ");
  EXPECT_EQ(At(2, 1).attr, 0x4F);
  EXPECT_EQ(At(3, 1).attr, 0x1F);
  EXPECT_EQ(At(80, 1).attr, 0x1F);
  EXPECT_EQ(WhereX(), 3);
}

TEST_F(ConsoleTest, ControlCodes) {
  Window(1, 2, 80, 24);
  CPuts("ab\bc");
  EXPECT_EQ(Row(2, 1, 2), "ac");
  EXPECT_EQ(WhereX(), 3);
  CPuts("\r");
  EXPECT_EQ(WhereX(), 1);
  CPuts("\b\b");  // never past the window's first column
  EXPECT_EQ(WhereX(), 1);
  GotoXY(5, 1);
  CPuts("\n");  // down a row, same column
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(WhereY(), 2);
  CPuts("\a");
  EXPECT_EQ(host_->bells(), 1);
  EXPECT_EQ(WhereX(), 5);
  EXPECT_EQ(At(5, 3).ch, ' ');
}

TEST_F(ConsoleTest, WrapsAfterLastColumnAndScrollsAtBottom) {
  Window(1, 2, 80, 24);
  TextBackground(1);
  TextColor(7);
  ClrScr();
  CPuts("top");
  GotoXY(79, 23);
  CPuts("XYZ");  // X at 79, Y at 80, then wrap past the bottom: the window scrolls
  EXPECT_EQ(Row(23, 79, 80), "XY");
  EXPECT_EQ(At(1, 24).ch, 'Z');
  EXPECT_EQ(Row(2, 1, 3), "   ");  // "top" scrolled out of the window
  EXPECT_EQ(WhereX(), 2);
  EXPECT_EQ(WhereY(), 23);
  EXPECT_EQ(At(1, 1).attr, 0x07);  // rows outside the window untouched
  EXPECT_EQ(At(1, 25).attr, 0x07);
  GotoXY(3, 23);
  CPuts("\n");
  EXPECT_EQ(At(1, 23).ch, 'Z');
  EXPECT_EQ(At(1, 24).ch, ' ');
  EXPECT_EQ(At(1, 24).attr, 0x17);
}

// Text put in one call, or cut anywhere into two, leaves the cells, the cursor and the bells as
// the same bytes put one by one.
TEST_F(ConsoleTest, PutTextIsPutChOfEachByteInTurn) {
  struct Case {
    const char* what;
    int left, top, right, bottom;  // the window
    int column, row;               // where the cursor starts, in the window
    std::string text;
  };
  std::string many_lines;  // more rows than PutText's taller block holds, lines of any length
  for (int i = 0; i < 150; ++i)
    many_lines += std::string(size_t(i * 7 % 95), char('a' + i % 26)) + "\r\n";
  std::string line_drawing;
  for (int ch = 0xB0; ch <= 0xDF; ++ch) line_drawing += char(ch);
  const Case cases[] = {
      {"wrap at column 80", 1, 2, 80, 24, 75, 3, "0123456789ABCDEF"},
      {"wrap on the last row scrolls", 1, 2, 80, 24, 78, 23, "xyz\rabc"},
      {"LF on the last row keeps the column", 1, 2, 80, 24, 40, 23, "a\nb\n\nc"},
      {"BS stops at the first column", 1, 2, 80, 24, 3, 5, "ab\b\b\b\b\bc\b"},
      {"BEL rings and moves nothing", 1, 2, 80, 24, 80, 23, "\a\a1\a"},
      {"a tab and other codes are glyphs", 1, 2, 80, 24, 1, 1, "\t\x01\x1b[0m\x7f\xff"},
      {"line drawing across the edge", 1, 2, 80, 24, 60, 23, line_drawing},
      {"a narrow window", 10, 5, 30, 8, 15, 4, many_lines.substr(0, 400)},
      {"a one-row window", 1, 25, 80, 25, 70, 1, "abcdefghijklmnop\r\nq\b"},
      {"many lines", 1, 2, 80, 24, 1, 1, many_lines},
      {"many lines in a narrow window", 5, 3, 44, 20, 1, 18, many_lines},
  };
  struct Result {
    std::array<Cell, kTextColumns * kTextRows> cells;
    int column, row, bells;
    bool operator==(const Result&) const = default;
  };
  auto run = [&](const Case& c, auto put) {
    ResetConsole();
    for (int i = 0; i < kTextColumns * kTextRows; ++i)  // something in every cell, to scroll
      TheDisplay().cells[size_t(i)] = {uint8_t('A' + i % 26), uint8_t(i % 128)};
    Window(c.left, c.top, c.right, c.bottom);
    TextColor(14);
    TextBackground(3);
    GotoXY(c.column, c.row);
    const int bells = host_->bells();
    put(c.text);
    return Result{TheDisplay().cells, TheDisplay().cursor_column, TheDisplay().cursor_row,
                  host_->bells() - bells};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result one_by_one = run(c, [](const std::string& text) {
      for (char ch : text) PutCh(static_cast<unsigned char>(ch));
    });
    EXPECT_EQ(run(c, [](const std::string& text) { PutText(text); }), one_by_one);
    for (size_t cut = 1; cut < c.text.size(); cut += 1 + c.text.size() / 40) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(run(c,
                    [cut](const std::string& text) {
                      PutText(std::string_view(text).substr(0, cut));
                      PutText(std::string_view(text).substr(cut));
                    }),
                one_by_one);
    }
  }
}

TEST_F(ConsoleTest, MoveTextCopiesCellsInScreenPositions) {
  Window(1, 25, 80, 25);
  for (int column = 1; column <= 80; ++column) PutCh('A' + (column - 1) % 26);
  EXPECT_EQ(Row(25, 1, 80),
            std::string(80, ' '));  // the 80th character scrolled the one-row window
  Window(1, 25, 80, 25);
  for (int column = 1; column <= 79; ++column) PutCh('A' + (column - 1) % 26);
  ASSERT_TRUE(MoveText(21, 25, 80, 25, 1, 25));
  EXPECT_EQ(Row(25, 1, 3), "UVW");
  EXPECT_EQ(At(59, 25).ch, 'A');  // column 79 held the 79th letter, A again
  EXPECT_EQ(At(60, 25).ch, ' ');  // column 80 was never written
  EXPECT_FALSE(MoveText(21, 25, 80, 25, 30, 25));
}

TEST_F(ConsoleTest, ConsoleTextIsUtf8ThroughThePcCharacterSet) {
  Window(1, 1, 80, 1);
  PutCh(0xC4);
  PutCh(0xDB);
  PutCh(0x82);
  const std::string text = ConsoleText();
  EXPECT_EQ(text.substr(0, 8), "\u2500\u2588\u00e9");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

}  // namespace
}  // namespace platform
