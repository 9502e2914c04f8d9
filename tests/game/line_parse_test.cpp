// The server line parser: a table of lines, each after the lines that set its scene, with the
// result, the game state, the record and what was sent on the line and rung after it; then what the
// forms draw on the game information line and the player lines, and drawing them again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tracking_test_support.h"

namespace {

using tracking_test::Grab;
using tracking_test::Pixels;
using tracking_test::TrackingTest;

// The record as text: "none", or "^" for the head and each move as from, to and the captured
// letter, with "*" after the node the board shows.
std::string Record() {
  if (gamehd == nullptr) return "none";
  std::string out = gameptr == gamehd ? "^*" : "^";
  for (const Node* n = gamehd->next; n != nullptr; n = n->next) {
    out += ' ';
    out += {n->x1, char('0' + n->y1), n->x2, char('0' + n->y2), n->captured};
    if (n == gameptr) out += '*';
  }
  return out;
}

constexpr const char* kCreate12 = "Game 12 alice - bob created. 0 - 1800 1800 10 1650 1720";
constexpr const char* kCreate7 = "Game 7 carol - dave created. 0 - 60 60 0 1500 1500";
constexpr const char* kMove1 = "Game 12 alice - bob 1 H2-E2 1795 1800";
constexpr const char* kMove2 = "Game 12 alice - bob 2 H9-G7 1795 1790";
constexpr const char* kAdd12 =
    "observe: Game 12 alice - bob added to observation list. 5 H0-G2 1700 1650 10 1650 1720";
constexpr const char* kLook = "look: Game: alice.bob.";

struct LineCase {
  const char* name;
  std::vector<const char*> before;
  std::string line;
  status result;
  int64_t game;
  int16_t to_move;
  int16_t look;
  const char* record;
  const char* sent;
  int bells;
  int16_t red_time, black_time;
};

const std::string kLongWord(150, 'x');

const LineCase kCases[] = {
    // Replay lines.
    {"replay without a record", {}, "(1) H2-E2", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"replay", {kCreate12}, "(1) H2-E2", HIDE, 12, 0, 0, "^ H2E2.*", "", 0, 1800, 1800},
    {"replay capture", {kCreate12}, "(1) H2-H9", HIDE, 12, 0, 0, "^ H2H9n*", "", 0, 1800, 1800},
    {"replay undo", {kCreate12, "(1) H2-E2"}, "(1) undo", HIDE, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"replay undo at the head", {kCreate12}, "(1) undo", SHOW, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"replay of one word", {kCreate12}, "(1)", SHOW, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"replay of a file off the board",
     {kCreate12},
     "(1) J2-E2",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"replay of a short text", {kCreate12}, "(1) H2-E", SHOW, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"replay of a row off the board",
     {kCreate12},
     "(1) H2-E:",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"replay of a long word, cut",
     {kCreate12},
     "(1) H2-E2+check",
     HIDE,
     12,
     0,
     0,
     "^ H2E2.*",
     "",
     0,
     1800,
     1800},
    // Lines that are no form.
    {"empty", {}, "", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"blanks only", {kCreate12}, "    ", SHOW, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"chat", {}, "hello there", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"overlong first word", {}, kLongWord, SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"game saved", {kCreate12}, "Game saved", HIDE, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"Game chat", {kCreate12}, "Game on, anyone?", SHOW, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"Game alone", {}, "Game", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"Game after blanks", {}, "  Game saved", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"Game line without its fifth word",
     {kCreate12},
     "Game 12 alice - bob",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"Game line of another word",
     {kCreate12},
     "Game 12 alice - bob joined.",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    // Form C.
    {"created", {}, kCreate12, SHOW, 12, 1, 0, "^*", "", 0, 1800, 1800},
    {"created over another game",
     {kCreate7, "Game 7 carol - dave 1 H2-E2 55 60"},
     kCreate12,
     SHOW,
     12,
     1,
     0,
     "^*",
     "ob 7\r",
     0,
     1800,
     1800},
    {"created again for the game shown",
     {kCreate7, "Game 7 carol - dave 1 H2-E2 55 60"},
     kCreate7,
     SHOW,
     7,
     1,
     0,
     "^*",
     "",
     0,
     60,
     60},
    {"created without all its fields",
     {kCreate7},
     "Game 12 alice - bob created. 0 - 1800 1800",
     SHOW,
     7,
     1,
     0,
     "^*",
     "",
     0,
     60,
     60},
    {"created with long names, cut",
     {},
     "Game 12 " + std::string(30, 'a') + " - " + std::string(30, 'b') +
         " created. 0 - 1800 1800 10 1650 1720",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"created with a game number beyond 16 bits",
     {kCreate7},
     "Game 123456789012 alice - bob created. 0 - 1800 1800 10 1650 1720",
     SHOW,
     123456789012,
     1,
     0,
     "^*",
     "ob 7\r",
     0,
     1800,
     1800},
    {"created over a game number beyond 16 bits",
     {"Game 123456789012 alice - bob created. 0 - 1800 1800 10 1650 1720"},
     kCreate12,
     SHOW,
     12,
     1,
     0,
     "^*",
     "ob 123456789012\r",
     0,
     1800,
     1800},
    {"created with times beyond 16 bits",
     {},
     "Game 12 alice - bob created. 0 - 99999 -99999 10 1650 1720",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     32767,
     -32768},
    // Form D.
    {"result",
     {kCreate12, kMove1},
     "Game 12 alice - bob Red wins",
     HIDE,
     0,
     1,
     0,
     "none",
     "",
     0,
     1795,
     1800},
    {"result of another game",
     {kCreate12, kMove1},
     "Game 99 eve - frank Black resigns",
     HIDE,
     0,
     1,
     0,
     "none",
     "",
     0,
     1795,
     1800},
    // Form E.
    {"move", {kCreate12}, kMove1, HIDE, 12, 0, 0, "^ H2E2.*", "", 1, 1795, 1800},
    {"two moves", {kCreate12, kMove1}, kMove2, HIDE, 12, 1, 0, "^ H2E2. H9G7.*", "", 1, 1795, 1790},
    {"move of another game number",
     {kCreate12},
     "Game 99 eve - frank 1 H2-E2 1700 1800",
     HIDE,
     12,
     0,
     0,
     "^ H2E2.*",
     "",
     1,
     1700,
     1800},
    {"move undone",
     {kCreate12, kMove1},
     "Game 12 alice - bob 2 undo 1795 1790",
     HIDE,
     12,
     1,
     0,
     "^*",
     "",
     1,
     1795,
     1790},
    {"move without a record", {}, kMove1, SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"move after the result",
     {kCreate12, "Game 12 alice - bob Red wins"},
     kMove1,
     SHOW,
     0,
     1,
     0,
     "none",
     "",
     0,
     1800,
     1800},
    {"undo at the head",
     {kCreate12},
     "Game 12 alice - bob 2 undo 1795 1790",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"move without black's time",
     {kCreate12},
     "Game 12 alice - bob 1 H2-E2 1795",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"move without its text",
     {kCreate12},
     "Game 12 alice - bob 1",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"move off the board",
     {kCreate12},
     "Game 12 alice - bob 1 Z2-E2 1795 1800",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"move text too short",
     {kCreate12},
     "Game 12 alice - bob 1 H2 1795 1800",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"move text too long, cut",
     {kCreate12},
     "Game 12 alice - bob 1 H2-E2xyz 1795 1800",
     HIDE,
     12,
     0,
     0,
     "^ H2E2.*",
     "",
     1,
     1795,
     1800},
    {"move with times beyond 16 bits",
     {kCreate12},
     "Game 12 alice - bob 1 H2-E2 40000 -40000",
     HIDE,
     12,
     0,
     0,
     "^ H2E2.*",
     "",
     1,
     32767,
     -32768},
    // Forms F and G.
    {"removed",
     {kCreate12, kMove1},
     "observe: Game 12 alice - bob removed from observation list.",
     SHOW,
     0,
     0,
     0,
     "none",
     "",
     0,
     1795,
     1800},
    {"removed for another game",
     {kCreate12},
     "observe: Game 13 alice - bob removed from observation list.",
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1800,
     1800},
    {"added", {}, kAdd12, SHOW, 12, 1, 0, "^*", "", 0, 1700, 1650},
    {"added again for the game shown",
     {kAdd12, "(1) H2-E2"},
     kAdd12,
     SHOW,
     12,
     1,
     0,
     "^*",
     "",
     0,
     1700,
     1650},
    {"added over another game", {kCreate7}, kAdd12, SHOW, 12, 1, 0, "^*", "ob 7\r", 0, 1700, 1650},
    {"added without list.",
     {kCreate7},
     "observe: Game 12 alice - bob added",
     SHOW,
     7,
     1,
     0,
     "^*",
     "",
     0,
     60,
     60},
    {"added without all its fields",
     {kCreate7},
     "observe: Game 12 alice - bob added to observation list. 5 H0-G2",
     SHOW,
     7,
     1,
     0,
     "^*",
     "",
     0,
     60,
     60},
    {"observe of another kind",
     {},
     "observe: you observe nothing",
     SHOW,
     0,
     0,
     0,
     "none",
     "",
     0,
     0,
     0},
    {"observe: Game alone", {}, "observe: Game", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    // Form H.
    {"look", {}, kLook, HIDE, 0, 0, 1, "^*", "", 0, 0, 0},
    {"look while a game is shown",
     {kCreate12, kMove1},
     kLook,
     HIDE,
     12,
     0,
     1,
     "^*",
     "",
     0,
     1795,
     1800},
    {"look without its dots", {}, "look: Game: alice", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"look of another kind", {}, "look: nothing here", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
    {"look with long names, cut",
     {},
     "look: Game: " + kLongWord + "." + kLongWord + ".",
     HIDE,
     0,
     0,
     1,
     "^*",
     "",
     0,
     0,
     0},
    // Form I.
    {"prompt", {}, "QSRV% ", HIDE, 0, 0, 0, "none", "", 0, 0, 0},
    {"prompt with text",
     {},
     "QSRV% observe: Game 12 alice - bob removed",
     HIDE,
     0,
     0,
     0,
     "none",
     "",
     0,
     0,
     0},
    {"prompt without its blank", {}, "QSRV%", HIDE, 0, 0, 0, "none", "", 0, 0, 0},
    {"prompt glued to a word", {}, "QSRV%x", SHOW, 0, 0, 0, "none", "", 0, 0, 0},
};

class ParseTest : public TrackingTest {};

TEST_F(ParseTest, TableOfLines) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    for (const char* line : c.before) LineParse(line);
    Sent();
    const int bells = Bells();
    EXPECT_EQ(LineParse(c.line.c_str()), c.result);
    EXPECT_EQ(current_game, c.game);
    EXPECT_EQ(red_to_move, c.to_move);
    EXPECT_EQ(look_game, c.look);
    EXPECT_EQ(Record(), c.record);
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(Bells() - bells, c.bells);
    EXPECT_EQ(redtime, c.red_time);
    EXPECT_EQ(blacktime, c.black_time);
  }
}

TEST_F(ParseTest, MovesAreCreditedAlternatelyWhateverTheLinesSay) {
  // Both lines claim to be red's first move; the second is black's all the same.
  LineParse(kCreate12);
  LineParse("Game 12 alice - bob 1 H2-E2 1795 1800");
  EXPECT_EQ(red_to_move, 0);
  LineParse("Game 12 alice - bob 1 H9-G7 1700 1600");
  EXPECT_EQ(red_to_move, 1);
  EXPECT_EQ(blacktime, 1600);
  EXPECT_EQ(Record(), "^ H2E2. H9G7.*");
  Board expected = BDconst;
  tracking_test::SquareOf(expected, 'E', 2) = 'C';
  tracking_test::SquareOf(expected, 'H', 2) = '.';
  tracking_test::SquareOf(expected, 'G', 7) = 'n';
  tracking_test::SquareOf(expected, 'H', 9) = '.';
  EXPECT_EQ(std::memcmp(&board, &expected, sizeof board), 0);
  ExpectBoardShows(expected, 1);
}

TEST_F(ParseTest, NewGamePutsRedAtTheBottomAgainAndResetsTheClockReference) {
  platform::UseSteppedClock(0);
  platform::AdvanceClock(10'000);
  red_bottom = 0;
  rty = 7;
  bty = 445;
  prev_time = 0;
  LineParse(kCreate12);
  EXPECT_EQ(red_bottom, 1);
  EXPECT_EQ(rty, 445);
  EXPECT_EQ(bty, 7);
  EXPECT_EQ(prev_time, int32_t(platform::TickCount()));
  EXPECT_GT(prev_time, 0);
  platform::AdvanceClock(5'000);
  LineParse(kMove1);
  EXPECT_EQ(prev_time, int32_t(platform::TickCount()));
  ExpectBoardShows(board, 1);
  platform::UseRealClock();
}

TEST_F(ParseTest, MutedMovesRingNothing) {
  pBell = Mute;
  LineParse(kCreate12);
  LineParse(kMove1);
  EXPECT_EQ(Bells(), 0);
  pBell = Ring;
  LineParse(kMove2);
  EXPECT_EQ(Bells(), 1);
}

// The information line and both player lines: what a test compares after drawing.
Pixels Lines() {
  Pixels out = Grab(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
  for (int y : {7, 445}) {
    const Pixels line = Grab(0, y, BoardWinX2, y + 7);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

void BlankLines() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
  platform::SetFillColor(SCREENC);
  platform::Bar(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
  platform::Bar(0, 7, BoardWinX2, 14);
  platform::Bar(0, 445, BoardWinX2, 452);
}

TEST_F(ParseTest, ResultTextStandsBesideTheGameNumber) {
  struct Case {
    const char* create;
    const char* result;
    const char* name;
    const char* text;
    int x;
  };
  const Case cases[] = {
      {kCreate12, "Game 12 alice - bob Red wins", "GAME 12", "Red wins", 445},
      {"Game 999 a - b created. 0 - 60 60 0 1 1", "Game 999 a - b Black wins", "GAME 999",
       "Black wins", 445},
      // Beyond three digits the text starts one character after the number.
      {"Game 12345 a - b created. 0 - 60 60 0 1 1", "Game 12345 a - b Red wins", "GAME 12345",
       "Red wins", 381 + 8 * 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ResetGame();
    LineParse(c.create);
    EXPECT_EQ(LineParse(c.result), HIDE);
    const Pixels shown = Grab(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
    BlankLines();
    platform::SetColor(HITEXTC);
    platform::OutTextXY(381, 5, c.name);
    platform::SetColor(REDBGC);
    platform::OutTextXY(c.x, 5, c.text);
    EXPECT_EQ(shown, Grab(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2));
  }
}

TEST_F(ParseTest, LookShowsTheNoticeAndTheNames) {
  LineParse(kLook);
  const Pixels shown = Lines();
  BlankLines();
  platform::SetColor(HITEXTC);
  platform::OutTextXY(381, 5, "LOOK: Press <F3> to end LOOK");
  platform::OutTextXY(184, 445, "alice");
  platform::OutTextXY(184, 7, "bob");
  EXPECT_EQ(shown, Lines());
}

TEST_F(ParseTest, AddedGameShowsTheLastMoveOnTheMoversLine) {
  const Pixels blank_move = Grab(288, 7, 343, 14);
  struct Case {
    const char* line;
    int written_y, blank_y;
  };
  const Case cases[] = {
      {kAdd12, 445, 7},
      {"observe: Game 12 alice - bob added to observation list. 6 H9-G7 1700 1650 10 1650 1720", 7,
       445},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LineParse(c.line);
    EXPECT_NE(Grab(288, c.written_y, 343, c.written_y + 7), blank_move);
    EXPECT_EQ(Grab(288, c.blank_y, 343, c.blank_y + 7), blank_move);
  }
}

TEST_F(ParseTest, RedrawShownGameDrawsWhatTheFormsLastWrote) {
  struct Case {
    const char* name;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"created", {kCreate12}},
      {"after two moves", {kCreate12, kMove1, kMove2}},
      {"after an undo", {kCreate12, kMove1, "Game 12 alice - bob 2 undo 1795 1790"}},
      {"added", {kAdd12, "(1) H2-E2"}},
      {"look", {kLook}},
      {"look over a game", {kCreate12, kLook, "Game 12 alice - bob 1 H2-E2 1795 1800"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGame();
    BlankLines();
    for (const char* line : c.lines) LineParse(line);
    const Pixels shown = Lines();
    BlankLines();
    RedrawShownGame();
    EXPECT_EQ(Lines(), shown);
  }
}

TEST_F(ParseTest, ResultAndRemovalLeaveNothingToDrawAgain) {
  for (const char* end : {"Game 12 alice - bob Red wins",
                          "observe: Game 12 alice - bob removed from observation list."}) {
    SCOPED_TRACE(end);
    ResetGame();
    LineParse(kCreate12);
    LineParse(kMove1);
    LineParse(end);
    BlankLines();
    const Pixels blank = Lines();
    RedrawShownGame();
    EXPECT_EQ(Lines(), blank);
  }
}

}  // namespace
