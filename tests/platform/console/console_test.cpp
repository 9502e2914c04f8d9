// The text console: windows, cursor moves, character output with its control codes, wrap and
// scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/console/console.h"
#include "platform/display.h"
#include "platform/headless/headless_host.h"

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
