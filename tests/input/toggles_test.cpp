// The client's function keys and toggles: the coordinate labels, the bell, tracing and the board
// side, each with its menu label and its effect, and the keys that do nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "screen/menu.h"
#include "tests/support/client_screen_fixture.h"

namespace board_test {
namespace {

using TogglesTest = ClientScreenTest;

constexpr int kButtonW = MENUW + MENUS, kButtonH = MENUH + MENUS;

Pixels Button(int column, int row) {
  const int x = MENUX + column * kButtonW, y = MENUY + row * kButtonH;
  return Region(x, y, x + MENUW, y + MENUH);
}

// Whether button (column, row) reads `label` followed by its unchanged key name: relabelling it
// with that label changes no pixel.
bool Reads(int column, int row, const char* label) {
  const Pixels shown = Button(column, row);
  const Pixels saved = Screen();
  ModifyMenu(int16_t(column), int16_t(row), label);
  const bool same = Button(column, row) == shown;
  platform::TheDisplay().pixels = saved;
  return same;
}

// Something on both player lines, so that turning the board has pixels to exchange.
void WritePlayerLines() {
  WriteTime(754, rty);
  WritePlayerInfo(1800, "red", rty, 12);
  WriteTime(61, bty);
  WritePlayerInfo(1650, "black", bty, 0);
  WriteEraseMove("H2-E2", rty, bty);
}

TEST_F(TogglesTest, TheMenuStartsWithTheStartLabels) {
  EXPECT_TRUE(Reads(0, 0, kCoordLabel[0]));
  EXPECT_FALSE(Reads(0, 0, kCoordLabel[1]));  // the check can tell the labels apart
  EXPECT_TRUE(Reads(1, 0, kBellLabel[1]));
  EXPECT_TRUE(Reads(1, 1, kTraceLabel[1]));
}

TEST_F(TogglesTest, F8TwiceShowsTheLabelsAndLeavesTheBoardAsItWas) {
  const Pixels before = Screen();
  EXPECT_EQ(ExtendedKey(platform::scan::kF8), 0);
  EXPECT_EQ(CoordOn, 1);
  EXPECT_TRUE(Reads(0, 0, "COORD ON"));
  // The labels are there: the screen changed, and drawing them again changes nothing more.
  const Pixels labelled = Screen();
  EXPECT_FALSE(labelled == before);
  PutCoord();
  EXPECT_TRUE(Screen() == labelled);
  EXPECT_EQ(ExtendedKey(platform::scan::kF8), 0);
  EXPECT_EQ(CoordOn, 0);
  EXPECT_TRUE(Reads(0, 0, "COORD OFF"));
  EXPECT_TRUE(Screen() == before) << FirstDifference(Screen(), before);
}

TEST_F(TogglesTest, F10TwiceBringsBackPiecesLabelsAndPlayerLines) {
  WritePlayerLines();
  ExtendedKey(platform::scan::kF8);
  const Pixels before = Screen();
  const Pixels red_line = Region(0, kRedBottomY, 380, kRedBottomY + 7);
  const Pixels black_line = Region(0, kRedTopY, 380, kRedTopY + 7);

  EXPECT_EQ(ExtendedKey(platform::scan::kF10), 0);
  EXPECT_EQ(red_bottom, 0);
  EXPECT_EQ(rty, kRedTopY);
  EXPECT_EQ(bty, kRedBottomY);
  // Each player's line went with its side to the other edge.
  EXPECT_TRUE(Region(0, kRedTopY, 380, kRedTopY + 7) == red_line);
  EXPECT_TRUE(Region(0, kRedBottomY, 380, kRedBottomY + 7) == black_line);
  EXPECT_FALSE(Screen() == before);
  // The labels follow the orientation: a fresh drawing of them for it changes nothing.
  const Pixels turned = Screen();
  PutCoord();
  EXPECT_TRUE(Screen() == turned);
  EXPECT_TRUE(Reads(0, 1, "SWITCH SIDE"));

  EXPECT_EQ(ExtendedKey(platform::scan::kF10), 0);
  EXPECT_EQ(red_bottom, 1);
  EXPECT_EQ(rty, kRedBottomY);
  EXPECT_TRUE(Screen() == before) << FirstDifference(Screen(), before);
}

TEST_F(TogglesTest, TheTurnedBoardShowsRedAtTheTop) {
  ExtendedKey(platform::scan::kF10);
  const Pixels turned = Screen();
  // The same position drawn for red at the top by the board's own redraw.
  RefreshBoard(0);
  EXPECT_TRUE(Screen() == turned);
  RefreshBoard(1);
  EXPECT_FALSE(Screen() == turned);
}

TEST_F(TogglesTest, F9SilencesTheNextMoveAndF9AgainRingsIt) {
  EXPECT_EQ(ExtendedKey(platform::scan::kF9), 0);
  EXPECT_EQ(BellOn, 0);
  EXPECT_TRUE(Reads(1, 0, "BELL OFF"));
  pBell();  // what a move line sounds
  EXPECT_EQ(host().bells(), 0);
  ExtendedKey(platform::scan::kF9);
  EXPECT_TRUE(Reads(1, 0, "BELL ON"));
  pBell();
  EXPECT_EQ(host().bells(), 1);
}

TEST_F(TogglesTest, F7StopsThePointerFollowingTheMoves) {
  PlayRecord({});
  mouse.Move(600, 300);
  EXPECT_EQ(ExtendedKey(platform::scan::kF7), 0);
  EXPECT_EQ(mouse_follow, 0);
  EXPECT_TRUE(Reads(1, 1, "TRACE OFF"));
  AddGameNode("H2-E2");
  MovePiece(gameptr);
  auto at = platform::mousedrv::GetPosition();
  EXPECT_EQ(at.x, 600);
  EXPECT_EQ(at.y, 300);

  ExtendedKey(platform::scan::kF7);
  EXPECT_TRUE(Reads(1, 1, "TRACE ON"));
  AddGameNode("H7-E7");
  MovePiece(gameptr);
  at = platform::mousedrv::GetPosition();
  EXPECT_EQ(at.x, xabs('E') + 8);
  EXPECT_EQ(at.y, yabs(7) + 8);
}

TEST_F(TogglesTest, TheMenuCellsRunTheSameToggles) {
  Press(400, 430);
  EXPECT_TRUE(Reads(0, 0, "COORD ON"));
  Press(520, 430);
  EXPECT_TRUE(Reads(1, 0, "BELL OFF"));
  Press(520, 450);
  EXPECT_TRUE(Reads(1, 1, "TRACE OFF"));
  EXPECT_EQ(pMouseAction, MouseStay);
  EXPECT_EQ(pBell, Mute);
}

TEST_F(TogglesTest, OtherKeysChangeNothing) {
  Type("ab");
  const Pixels before = Screen();
  for (int scan : {59, 60, 62, 63, 64, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133}) {
    EXPECT_EQ(ExtendedKey(scan), 0) << scan;
  }
  EXPECT_TRUE(Screen() == before);
  EXPECT_EQ(CoordOn, 0);
  EXPECT_EQ(BellOn, 1);
  EXPECT_EQ(mouse_follow, 1);
  EXPECT_EQ(red_bottom, 1);
  EXPECT_EQ(client_line::cnt, 2);
  EXPECT_EQ(Sent(), "");
}

TEST_F(TogglesTest, AFunctionKeyDrawsAtFullScreenPlacesWhateverTheViewport) {
  ExtendedKey(platform::scan::kF8);
  ExtendedKey(platform::scan::kF10);
  const Pixels reference = Screen();
  ExtendedKey(platform::scan::kF10);
  ExtendedKey(platform::scan::kF8);
  ClientPoolWin();
  ExtendedKey(platform::scan::kF8);
  CommWin();
  ExtendedKey(platform::scan::kF10);
  EXPECT_TRUE(Screen() == reference) << FirstDifference(Screen(), reference);
}

}  // namespace
}  // namespace board_test

namespace board_test {
namespace {

// A result leaves the board as it is shown, turned or not: the turn after it brings the player
// lines back beside their pieces, as a fresh game shows them.
TEST_F(TogglesTest, AResultKeepsTheTurnSoTheNextTurnPutsPlayerLinesBesideTheirPieces) {
  constexpr const char* kCreated = "Game 12 alice - bob created. 0 - 1800 1800 10 1650 1720";
  constexpr const char* kResult = "Game 12 alice - bob Black wins: red resigns.";
  LineParse(kCreated);
  ExtendedKey(platform::scan::kF10);
  LineParse(kResult);
  EXPECT_EQ(red_bottom, 0);
  EXPECT_EQ(rty, kRedTopY);
  ExtendedKey(platform::scan::kF10);
  const Pixels turned_back = Screen();

  LineParse(kCreated);
  LineParse(kResult);
  EXPECT_TRUE(Screen() == turned_back) << FirstDifference(Screen(), turned_back);
}

}  // namespace
}  // namespace board_test
