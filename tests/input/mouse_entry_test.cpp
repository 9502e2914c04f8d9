// Mouse move entry: snapping presses to points, picking with the mark and sending the move in both
// orientations, the menu's cells, look-mode steps, and the mouse's set-up for client mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/client_screen_fixture.h"

namespace board_test {
namespace {

constexpr int16_t kUntouched = -99;

struct SnapCase {
  int x, y;
  bool hit;
  char file;
  int16_t row;
};

TEST(NearPointTest, SnapsWithinTenPixelsAndMissesBetween) {
  const SnapCase cases[] = {
      {30, 50, true, 'A', 9},   {40, 60, true, 'A', 9},   {41, 50, false, 0, 0},
      {60, 50, true, 'B', 9},   {5, 25, true, 'A', 9},    {0, 20, true, 'A', 9},
      {360, 420, true, 'I', 0}, {350, 410, true, 'I', 0}, {340, 400, true, 'I', 0},
      {339, 410, false, 0, 0},  {350, 399, false, 0, 0},  {190, 250, true, 'E', 4},
      {200, 240, true, 'E', 4}, {201, 240, false, 0, 0},  {220, 250, true, 'F', 4},
      {190, 260, true, 'E', 4}, {190, 261, false, 0, 0},  {190, 239, false, 0, 0},
      {-60, 50, false, 0, 0},   {30, -60, false, 0, 0},
  };
  for (const SnapCase& c : cases) {
    int16_t file = kUntouched, row = kUntouched;
    const int16_t hit = NearPoint(int16_t(c.x), int16_t(c.y), file, row);
    EXPECT_EQ(hit, c.hit ? 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(file, c.hit ? int16_t(c.file) : kUntouched) << c.x << "," << c.y;
    EXPECT_EQ(row, c.hit ? c.row : kUntouched) << c.x << "," << c.y;
  }
  // More than 10 pixels beyond the last file or below the bottom row, to the board window's edge.
  for (int x = 361; x <= 380; ++x) {
    int16_t file = kUntouched, row = kUntouched;
    EXPECT_EQ(NearPoint(int16_t(x), 410, file, row), 0) << x;
    EXPECT_EQ(file, kUntouched);
  }
  for (int y = 421; y <= 440; ++y) {
    int16_t file = kUntouched, row = kUntouched;
    EXPECT_EQ(NearPoint(30, int16_t(y), file, row), 0) << y;
    EXPECT_EQ(row, kUntouched);
  }
}

using MouseEntryTest = ClientScreenTest;

TEST_F(MouseEntryTest, InitMouseSetsUpTheHandPointerAndTheRightButtonsRepeat) {
  EXPECT_TRUE(mouse.enabled);
  EXPECT_TRUE(mouse.Visible());
  EXPECT_EQ(mouse.gc, &gcHand);
  EXPECT_EQ(mouse.clickThreshold, 250);
  EXPECT_EQ(mouse.repeatMask, RIGHTBUTTON);
  EXPECT_EQ(mouse.repeatDelay, 200);
  EXPECT_EQ(mouse.repeatRate, 100);
  // A press from before the set-up is not handled, and the pointer stays on the screen.
  platform::DeliverPointer({100, 100, LEFTBUTTON});
  platform::DeliverPointer({100, 100, 0});
  InitMouse();
  EXPECT_FALSE(mouse.buffer.HasEvent());
  platform::DeliverPointer({900, 700, 0});
  mouse.GetEvent();
  EXPECT_EQ(mouse.x(), 639);
  EXPECT_EQ(mouse.y(), 479);
}

struct EntryCase {
  int16_t red_bottom;
  char from_file;
  int16_t from_row;
  char to_file;
  int16_t to_row;
  const char* picked;
  const char* sent;
};

TEST_F(MouseEntryTest, PicksWithTheMarkAndSendsBoardSquaresInBothOrientations) {
  const EntryCase cases[] = {
      {1, 'H', 2, 'E', 2, "H2-", "H2-E2\r"},
      {0, 'B', 7, 'E', 7, "H2-", "H2-E2\r"},
      {0, 'A', 0, 'A', 1, "I9-", "I9-I8\r"},
      {1, 'A', 9, 'A', 9, "A9-", "A9-A9\r"},  // the picked point again: equal squares
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.sent);
    if (red_bottom != c.red_bottom) SwitchBoardSide();
    const Pixels before = Screen();
    EXPECT_EQ(PressPoint(c.from_file, c.from_row), 0);
    EXPECT_STREQ(move_string, c.picked);
    EXPECT_EQ(board_x, c.from_file);
    EXPECT_EQ(board_y, c.from_row);
    const Pixels marked = Screen();
    EXPECT_TRUE(marked == WithMark(before, c.from_file, c.from_row))
        << FirstDifference(marked, WithMark(before, c.from_file, c.from_row));
    EXPECT_EQ(Sent(), "");

    EXPECT_EQ(PressPoint(c.to_file, c.to_row), 0);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_STREQ(move_string, "");
    // The client moves nothing itself: the mark is gone and the screen is as it was.
    EXPECT_TRUE(Screen() == before) << FirstDifference(Screen(), before);
  }
}

TEST_F(MouseEntryTest, MissesAndPressesOffTheBoardLeaveThePickAlone) {
  const Pixels before = Screen();
  for (auto [x, y] : {std::pair{50, 50}, {30, 70}, {370, 410}, {200, 10}, {381, 300}}) {
    EXPECT_EQ(Press(x, y), 0);
  }
  EXPECT_STREQ(move_string, "");
  EXPECT_TRUE(Screen() == before);

  EXPECT_EQ(Press(xabs('C') + 10, yabs(3) - 10), 0);  // the corner of C3's snap square
  EXPECT_STREQ(move_string, "C3-");
  const Pixels marked = Screen();
  EXPECT_EQ(Press(xabs('C') + 20, yabs(3)), 0);
  EXPECT_EQ(Press(500, 200), 0);  // the server pane
  EXPECT_STREQ(move_string, "C3-");
  EXPECT_TRUE(Screen() == marked);
  EXPECT_EQ(Sent(), "");
}

TEST_F(MouseEntryTest, TurningTheBoardBetweenThePressesKeepsTheSquareAndMovesTheMark) {
  SwitchBoardSide();
  const Pixels turned = Screen();
  SwitchBoardSide();
  PressPoint('H', 2);
  SwitchBoardSide();
  // Square H2 is drawn at point B7 now, and its mark with it.
  EXPECT_TRUE(Screen() == WithMark(turned, 'B', 7))
      << FirstDifference(Screen(), WithMark(turned, 'B', 7));
  PressPoint('E', 7);
  EXPECT_EQ(Sent(), "H2-E2\r");
  EXPECT_TRUE(Screen() == turned) << FirstDifference(Screen(), turned);
}

// What a press changed of the toggles' states.
struct Toggles {
  int16_t coord, bell, trace, red_bottom;
  bool operator==(const Toggles&) const = default;
};

Toggles Now() {
  return {CoordOn, BellOn, mouse_follow, red_bottom};
}

enum class Cell { kCoord, kBell, kSide, kTrace, kLeave, kNone };

struct MenuCase {
  int x, y;
  Cell cell;
};

TEST_F(MouseEntryTest, EveryMenuCellAtItsCornersAndGaps) {
  const MenuCase cases[] = {
      {384, 420, Cell::kCoord}, {509, 420, Cell::kCoord}, {384, 439, Cell::kCoord},
      {509, 439, Cell::kCoord}, {507, 437, Cell::kCoord},  // the gaps right of and below it
      {510, 420, Cell::kBell},  {632, 420, Cell::kBell},  {510, 439, Cell::kBell},
      {632, 439, Cell::kBell},  {384, 440, Cell::kSide},  {509, 459, Cell::kSide},
      {510, 440, Cell::kTrace}, {632, 459, Cell::kTrace}, {384, 460, Cell::kSide},
      {509, 476, Cell::kSide},  {400, 470, Cell::kSide},  {510, 460, Cell::kLeave},
      {632, 460, Cell::kLeave}, {510, 476, Cell::kLeave}, {632, 476, Cell::kLeave},
      {383, 430, Cell::kNone},  {633, 430, Cell::kNone},  {400, 419, Cell::kNone},
      {400, 477, Cell::kNone},  {633, 476, Cell::kNone},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Toggles expected = Now();
    switch (c.cell) {
      case Cell::kCoord:
        expected.coord = !expected.coord;
        break;
      case Cell::kBell:
        expected.bell = !expected.bell;
        break;
      case Cell::kSide:
        expected.red_bottom = !expected.red_bottom;
        break;
      case Cell::kTrace:
        expected.trace = !expected.trace;
        break;
      case Cell::kLeave:
      case Cell::kNone:
        break;
    }
    EXPECT_EQ(Press(c.x, c.y), c.cell == Cell::kLeave ? 1 : 0);
    EXPECT_TRUE(Now() == expected);
  }
}

TEST_F(MouseEntryTest, LeavingReturnsBeforeTheRightButtonIsLookedAt) {
  look_game = 1;
  PlayRecord({"H2-E2"});
  // Both buttons on TERM MODE: the right press would otherwise start review mode (which the armed
  // host's clicks would end).
  host().Arm(510, 460);
  platform::DeliverPointer({520, 465, LEFTBUTTON | RIGHTBUTTON});
  EXPECT_EQ(HandleMouse(), 1);
  host().Disarm();
  EXPECT_EQ(host().extra_clicks(), 0);
}

TEST_F(MouseEntryTest, LookModeStepsOnTheBoardAndPicksNothing) {
  PlayRecord({"H2-E2", "H7-E7"});
  const Board latest = board;
  gameptr = gamehd;
  board = BDconst;
  RefreshBoard(red_bottom);
  look_game = 1;

  EXPECT_EQ(PressPoint('H', 2), 0);
  EXPECT_EQ(gameptr, gamehd->next);
  EXPECT_STREQ(move_string, "");
  EXPECT_EQ(board.array[2][4], 'C');
  Press(10, 430);  // anywhere in the board window
  EXPECT_EQ(gameptr, gamehd->next->next);
  Press(10, 430);  // at the last move: nothing
  EXPECT_EQ(gameptr, gamehd->next->next);
  EXPECT_EQ(0, std::memcmp(&board, &latest, sizeof board));

  Press(370, 25, RIGHTBUTTON);
  EXPECT_EQ(gameptr, gamehd->next);
  Press(370, 25, RIGHTBUTTON);
  Press(370, 25, RIGHTBUTTON);  // at the head: nothing
  EXPECT_EQ(gameptr, gamehd);
  EXPECT_EQ(0, std::memcmp(&board, &BDconst, sizeof board));
  EXPECT_EQ(Sent(), "");

  // Both buttons in one event: the left step first, then the right one.
  Press(100, 100);
  Press(100, 100);
  EXPECT_EQ(gameptr, gamehd->next->next);
  Press(100, 100, LEFTBUTTON | RIGHTBUTTON);
  EXPECT_EQ(gameptr, gamehd->next);
}

TEST_F(MouseEntryTest, ARightPressOffTheBoardStartsReviewModeInLookMode) {
  PlayRecord({"H2-E2", "H7-E7"});
  look_game = 1;
  bool banner_seen = false;
  host().Report(400, 100, 0);  // taken by HandleMouse's own poll, before review mode starts
  host().Checkpoint([&] { banner_seen = At(452, 2) == REDFGC && At(550, 14) == REDFGC; });
  host().Click(400, 100, RIGHTBUTTON);  // one move back
  host().Click(400, 100, LEFTBUTTON);
  host().Click(400, 100, LEFTBUTTON);  // past the last move: the end
  host().Arm(400, 100);
  platform::DeliverPointer({500, 300, RIGHTBUTTON});
  EXPECT_EQ(HandleMouse(), 0);
  host().Disarm();
  EXPECT_EQ(host().extra_clicks(), 0);
  EXPECT_TRUE(banner_seen);
  EXPECT_TRUE(AllOf(452, 2, 550, 14, SCREENC));
  EXPECT_EQ(gameptr, gamehd->next->next);
  EXPECT_STREQ(move_string, "");
}

TEST_F(MouseEntryTest, AnEventWithoutAPressChangesNothing) {
  const Pixels before = Screen();
  platform::DeliverPointer({xabs('E'), yabs(0), 0});  // a move
  EXPECT_EQ(HandleMouse(), 0);
  EXPECT_EQ(HandleMouse(), 0);  // nothing queued
  EXPECT_STREQ(move_string, "");
  EXPECT_TRUE(Screen() == before);
}

}  // namespace
}  // namespace board_test
