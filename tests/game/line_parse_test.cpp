// The server line parser: a table of lines, each after the lines that set its scene, with the
// result, the game state, the record and what was sent on the line and rung after it; then what the
// forms draw on the game information line and the player lines, and drawing them again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/user_name.h"
#include "tracking_test_support.h"

namespace {

using tracking_test::Pixels;
using tracking_test::Region;
using tracking_test::TrackingTest;

// The record as text: "none", or "^" for the head and each move as from, to and the captured
// letter, with "*" after the node the board shows.
std::string Record() {
  if (gamehd == nullptr) return "none";
  // A star on the head means that no move stands on the board, as after a created line or after
  // the only move is undone.
  std::string out = gameptr == gamehd ? "^*" : "^";
  // Starts after the head, which stands for the start position and carries no move.
  for (const Node* n = gamehd->next; n != nullptr; n = n->next) {
    out += ' ';
    // Rows are stored as numbers and files as letters, so only the rows are turned into digits.
    // H2-H9 taking a knight gives " H2H9n"; a quiet move ends in '.', as in " H2E2.".
    out += {n->x1, char('0' + n->y1), n->x2, char('0' + n->y2), n->captured};
    // Nodes after gameptr are printed too, without a star, so a move left in the list after an
    // undo would show up as a difference.
    if (n == gameptr) out += '*';
  }
  return out;
}

// The first name is red and the second black. The two numbers after the dash are the times the
// game starts with, red's first.
constexpr const char* kCreate12 = "Game 12 alice - bob created. 0 - 1800 1800 10 1650 1720";
// A second game with its own number and with times of 60, so a row can tell whether game 7 was
// kept or replaced by game 12.
constexpr const char* kCreate7 = "Game 7 carol - dave created. 0 - 60 60 0 1500 1500";
// After the names come the move number, the move, and then the times of red and black. A line
// lacking any of these is rejected as a whole.
constexpr const char* kMove1 = "Game 12 alice - bob 1 H2-E2 1795 1800";
constexpr const char* kMove2 = "Game 12 alice - bob 2 H9-G7 1795 1790";
// After "list." come the number and text of the last move, then the times, red's 1700 and black's
// 1650. The times differ from those in kCreate12, so the rows show which line set them.
constexpr const char* kAdd12 =
    "observe: Game 12 alice - bob added to observation list. 5 H0-G2 1700 1650 10 1650 1720";
// This form has no game number, and each name ends with a dot. A line without those dots is not
// taken as a look.
constexpr const char* kLook = "look: Game: alice.bob.";

// A line parsed after the lines `before` on a fresh start, and what the state is then.
struct LineCase {
  const char* name;
  std::vector<const char*> before = {};
  // A string and not a pointer, because some rows join their text from pieces at run time.
  std::string line;
  status result;
  // 64 bits wide, since one row expects game 123456789012, which does not fit in 32.
  int64_t game = 0;
  // 1 when red is to move, 0 when black is. Rows that leave out a field expect the default given
  // here.
  int16_t to_move = 0;
  int16_t look = 0;
  const char* record = "none";  // Record()'s picture of the move record
  // Only what the tested line itself sends; text sent by the lines in `before` is discarded first.
  // Replacing a shown game 7 with game 12 expects "ob 7\r".
  const char* sent = "";
  int bells = 0;
  // Times are held in 16 bits and clamped, not wrapped: 99999 is expected as 32767 and -99999 as
  // -32768.
  int16_t red_time = 0, black_time = 0;
};

// Must stay above kCases, which joins it into a row's text: objects in one source file are
// initialised in the order they are defined, so below the table it would be read before it exists.
const std::string kLongWord(150, 'x');

// A rejected line must leave game, record, times and side to move as the `before` lines set them,
// so those rows repeat the earlier state. Replay lines play a move without a bell and without
// touching the times, while a form E move rings once and sets both. The number in a move or result
// line is not matched against the shown game: game 99 moves or ends game 12. A removal is matched,
// so game 13 leaves game 12 alone.
const LineCase kCases[] = {
    // Replay lines.
    {.name = "replay without a record", .line = "(1) H2-E2", .result = SHOW},
    {.name = "replay",
     .before = {kCreate12},
     .line = "(1) H2-E2",
     .result = HIDE,
     .game = 12,
     .record = "^ H2E2.*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay capture",
     .before = {kCreate12},
     .line = "(1) H2-H9",
     .result = HIDE,
     .game = 12,
     .record = "^ H2H9n*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay undo",
     .before = {kCreate12, "(1) H2-E2"},
     .line = "(1) undo",
     .result = HIDE,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay undo at the head",
     .before = {kCreate12},
     .line = "(1) undo",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay of one word",
     .before = {kCreate12},
     .line = "(1)",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay of a file off the board",
     .before = {kCreate12},
     .line = "(1) J2-E2",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay of a short text",
     .before = {kCreate12},
     .line = "(1) H2-E",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay of a row off the board",
     .before = {kCreate12},
     .line = "(1) H2-E:",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "replay of a long word, cut",
     .before = {kCreate12},
     .line = "(1) H2-E2+check",
     .result = HIDE,
     .game = 12,
     .record = "^ H2E2.*",
     .red_time = 1800,
     .black_time = 1800},
    // Lines that are no form.
    {.name = "empty", .line = "", .result = SHOW},
    {.name = "blanks only",
     .before = {kCreate12},
     .line = "    ",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "chat", .line = "hello there", .result = SHOW},
    {.name = "overlong first word", .line = kLongWord, .result = SHOW},
    {.name = "game saved",
     .before = {kCreate12},
     .line = "Game saved",
     .result = HIDE,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "Game chat",
     .before = {kCreate12},
     .line = "Game on, anyone?",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "Game alone", .line = "Game", .result = SHOW},
    {.name = "Game after blanks", .line = "  Game saved", .result = SHOW},
    {.name = "Game line without its fifth word",
     .before = {kCreate12},
     .line = "Game 12 alice - bob",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "Game line of another word",
     .before = {kCreate12},
     .line = "Game 12 alice - bob joined.",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    // Form C.
    {.name = "created",
     .line = kCreate12,
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "created over another game",
     .before = {kCreate7, "Game 7 carol - dave 1 H2-E2 55 60"},
     .line = kCreate12,
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .sent = "ob 7\r",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "created again for the game shown",
     .before = {kCreate7, "Game 7 carol - dave 1 H2-E2 55 60"},
     .line = kCreate7,
     .result = SHOW,
     .game = 7,
     .to_move = 1,
     .record = "^*",
     .red_time = 60,
     .black_time = 60},
    {.name = "created without all its fields",
     .before = {kCreate7},
     .line = "Game 12 alice - bob created. 0 - 1800 1800",
     .result = SHOW,
     .game = 7,
     .to_move = 1,
     .record = "^*",
     .red_time = 60,
     .black_time = 60},
    {.name = "created with long names, cut",
     .line = "Game 12 " + std::string(30, 'a') + " - " + std::string(30, 'b') +
             " created. 0 - 1800 1800 10 1650 1720",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "created with a game number beyond 16 bits",
     .before = {kCreate7},
     .line = "Game 123456789012 alice - bob created. 0 - 1800 1800 10 1650 1720",
     .result = SHOW,
     .game = 123456789012,
     .to_move = 1,
     .record = "^*",
     .sent = "ob 7\r",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "created over a game number beyond 16 bits",
     .before = {"Game 123456789012 alice - bob created. 0 - 1800 1800 10 1650 1720"},
     .line = kCreate12,
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .sent = "ob 123456789012\r",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "created with times beyond 16 bits",
     .line = "Game 12 alice - bob created. 0 - 99999 -99999 10 1650 1720",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 32767,
     .black_time = -32768},
    // Form D.
    {.name = "result",
     .before = {kCreate12, kMove1},
     .line = "Game 12 alice - bob Red wins",
     .result = HIDE,
     .to_move = 1,
     .red_time = 1795,
     .black_time = 1800},
    {.name = "result of another game",
     .before = {kCreate12, kMove1},
     .line = "Game 99 eve - frank Black resigns",
     .result = HIDE,
     .to_move = 1,
     .red_time = 1795,
     .black_time = 1800},
    // Form E.
    {.name = "move",
     .before = {kCreate12},
     .line = kMove1,
     .result = HIDE,
     .game = 12,
     .record = "^ H2E2.*",
     .bells = 1,
     .red_time = 1795,
     .black_time = 1800},
    {.name = "two moves",
     .before = {kCreate12, kMove1},
     .line = kMove2,
     .result = HIDE,
     .game = 12,
     .to_move = 1,
     .record = "^ H2E2. H9G7.*",
     .bells = 1,
     .red_time = 1795,
     .black_time = 1790},
    {.name = "move of another game number",
     .before = {kCreate12},
     .line = "Game 99 eve - frank 1 H2-E2 1700 1800",
     .result = HIDE,
     .game = 12,
     .record = "^ H2E2.*",
     .bells = 1,
     .red_time = 1700,
     .black_time = 1800},
    {.name = "move undone",
     .before = {kCreate12, kMove1},
     .line = "Game 12 alice - bob 2 undo 1795 1790",
     .result = HIDE,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .bells = 1,
     .red_time = 1795,
     .black_time = 1790},
    {.name = "move without a record", .line = kMove1, .result = SHOW},
    {.name = "move after the result",
     .before = {kCreate12, "Game 12 alice - bob Red wins"},
     .line = kMove1,
     .result = SHOW,
     .to_move = 1,
     .red_time = 1800,
     .black_time = 1800},
    {.name = "undo at the head",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 2 undo 1795 1790",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "move without black's time",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 1 H2-E2 1795",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "move without its text",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 1",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "move off the board",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 1 Z2-E2 1795 1800",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "move text too short",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 1 H2 1795 1800",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "move text too long, cut",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 1 H2-E2xyz 1795 1800",
     .result = HIDE,
     .game = 12,
     .record = "^ H2E2.*",
     .bells = 1,
     .red_time = 1795,
     .black_time = 1800},
    {.name = "move with times beyond 16 bits",
     .before = {kCreate12},
     .line = "Game 12 alice - bob 1 H2-E2 40000 -40000",
     .result = HIDE,
     .game = 12,
     .record = "^ H2E2.*",
     .bells = 1,
     .red_time = 32767,
     .black_time = -32768},
    // Forms F and G.
    {.name = "removed",
     .before = {kCreate12, kMove1},
     .line = "observe: Game 12 alice - bob removed from observation list.",
     .result = SHOW,
     .red_time = 1795,
     .black_time = 1800},
    {.name = "removed for another game",
     .before = {kCreate12},
     .line = "observe: Game 13 alice - bob removed from observation list.",
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1800,
     .black_time = 1800},
    {.name = "added",
     .line = kAdd12,
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1700,
     .black_time = 1650},
    {.name = "added again for the game shown",
     .before = {kAdd12, "(1) H2-E2"},
     .line = kAdd12,
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .red_time = 1700,
     .black_time = 1650},
    {.name = "added over another game",
     .before = {kCreate7},
     .line = kAdd12,
     .result = SHOW,
     .game = 12,
     .to_move = 1,
     .record = "^*",
     .sent = "ob 7\r",
     .red_time = 1700,
     .black_time = 1650},
    {.name = "added without list.",
     .before = {kCreate7},
     .line = "observe: Game 12 alice - bob added",
     .result = SHOW,
     .game = 7,
     .to_move = 1,
     .record = "^*",
     .red_time = 60,
     .black_time = 60},
    {.name = "added without all its fields",
     .before = {kCreate7},
     .line = "observe: Game 12 alice - bob added to observation list. 5 H0-G2",
     .result = SHOW,
     .game = 7,
     .to_move = 1,
     .record = "^*",
     .red_time = 60,
     .black_time = 60},
    {.name = "observe of another kind", .line = "observe: you observe nothing", .result = SHOW},
    {.name = "observe: Game alone", .line = "observe: Game", .result = SHOW},
    // Form H.
    {.name = "look", .line = kLook, .result = HIDE, .look = 1, .record = "^*"},
    {.name = "look while a game is shown",
     .before = {kCreate12, kMove1},
     .line = kLook,
     .result = HIDE,
     .game = 12,
     .look = 1,
     .record = "^*",
     .red_time = 1795,
     .black_time = 1800},
    {.name = "look without its dots", .line = "look: Game: alice", .result = SHOW},
    {.name = "look of another kind", .line = "look: nothing here", .result = SHOW},
    {.name = "look with long names, cut",
     .line = "look: Game: " + kLongWord + "." + kLongWord + ".",
     .result = HIDE,
     .look = 1,
     .record = "^*"},
    // Form I.
    {.name = "prompt", .line = "QSRV% ", .result = HIDE},
    {.name = "prompt with text",
     .line = "QSRV% observe: Game 12 alice - bob removed",
     .result = HIDE},
    {.name = "prompt without its blank", .line = "QSRV%", .result = HIDE},
    {.name = "prompt glued to a word", .line = "QSRV%x", .result = SHOW},
};

class ParseTest : public TrackingTest {};

TEST_F(ParseTest, TableOfLines) {
  for (const LineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The parser works on globals, so each row has to start from a reset or it would inherit the
    // game of the row before.
    ResetGame();
    for (const char* line : c.before) LineParse(line);
    // The result is dropped on purpose: it takes away what the `before` lines sent, so that the
    // check below sees only the tested line's output.
    Sent();
    // Bells() is a running count, so the row's own rings are a difference. In "two moves" the
    // setup move has already rung once, and only the second ring is expected here.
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

// The side is taken from red_to_move, which flips with each move played, and not from the move
// number in the line. This matters because the wrong side would leave red_to_move out of step for
// the rest of the game.
TEST_F(ParseTest, MovesAreCreditedAlternatelyWhateverTheLinesSay) {
  // Both lines claim to be red's first move; the second is black's all the same.
  LineParse(kCreate12);
  LineParse("Game 12 alice - bob 1 H2-E2 1795 1800");
  EXPECT_EQ(red_to_move, 0);
  LineParse("Game 12 alice - bob 1 H9-G7 1700 1600");
  EXPECT_EQ(red_to_move, 1);
  EXPECT_EQ(blacktime, 1600);
  EXPECT_EQ(Record(), "^ H2E2. H9G7.*");
  // The expected position is built by hand from the start position: red's cannon goes from H2 to
  // E2 and black's knight from H9 to G7. Capitals are red pieces, small letters black ones and '.'
  // an empty point.
  Board expected = BDconst;
  tracking_test::SquareOf(expected, 'E', 2) = 'C';
  tracking_test::SquareOf(expected, 'H', 2) = '.';
  tracking_test::SquareOf(expected, 'G', 7) = 'n';
  tracking_test::SquareOf(expected, 'H', 9) = '.';
  EXPECT_EQ(std::memcmp(&board, &expected, sizeof board), 0);
  // The position in memory and the drawn board are checked separately, since a move has to update
  // both. The 1 means red at the bottom.
  ExpectBoardShows(expected, 1);
}

TEST_F(ParseTest, NewGamePutsRedAtTheBottomAgainAndResetsTheClockReference) {
  platform::UseSteppedClock(0);
  // Moves the tick count off zero, so that a prev_time set by the parser can be told from the 0
  // stored below.
  platform::AdvanceClock(10'000);
  // Sets up a board turned with red at the top, player lines included, so the created line has
  // something to put back.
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
  // Time has to pass between the two lines; otherwise prev_time would still equal the tick count
  // even if the move line did not set it.
  platform::AdvanceClock(5'000);
  LineParse(kMove1);
  EXPECT_EQ(prev_time, int32_t(platform::TickCount()));
  ExpectBoardShows(board, 1);
  // The clock choice holds for the whole process, so the real clock is put back for the tests that
  // follow.
  platform::UseRealClock();
}

// With the user's name known, a game it plays black in is shown with black at the bottom; one it
// plays red in, or watches, with red at the bottom as always.
TEST_F(ParseTest, TheUsersGamesAsBlackStartWithBlackAtTheBottom) {
  user_name::Give("BOB");
  LineParse(kCreate12);  // alice - bob
  EXPECT_EQ(red_bottom, 0);
  EXPECT_EQ(rty, kRedTopY);
  EXPECT_EQ(bty, kRedBottomY);
  ExpectBoardShows(BDconst, 0);
  LineParse(kMove1);
  ExpectBoardShows(board, 0);
  LineParse("observe: Game 3 bob - carol added to observation list. 0 - 60 60 0 1500 1500");
  EXPECT_EQ(red_bottom, 1);
  ExpectBoardShows(BDconst, 1);
  user_name::Give("");
  LineParse(kCreate12);
  EXPECT_EQ(red_bottom, 1);
}

TEST_F(ParseTest, MutedMovesRingNothing) {
  // The bell is called through a pointer, so swapping the function silences it while moves are
  // still parsed and played.
  pBell = Mute;
  LineParse(kCreate12);
  LineParse(kMove1);
  EXPECT_EQ(Bells(), 0);
  pBell = Ring;
  // This is the second move of the same game, so the muted first move must have been recorded.
  // Exactly one ring in total shows that the first was not held back and rung late.
  LineParse(kMove2);
  EXPECT_EQ(Bells(), 1);
}

// The information line and both player lines: what a test compares after drawing.
Pixels Lines() {
  // The three areas are joined in a fixed order, so two results can be compared as a whole, but
  // only with each other.
  Pixels out = Region(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
  for (int y : {7, 445}) {
    // A text line is 8 pixels high, so it covers y to y + 7.
    const Pixels line = Region(0, y, BoardWinX2, y + 7);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

void BlankLines() {
  // Coordinates count from the viewport's corner, and earlier drawing may have left another
  // viewport set. The full screen is selected first so that the bars cover the same areas Lines()
  // reads.
  platform::SetViewPort(0, 0, maxx, maxy, true);
  platform::SetFillColor(SCREENC);
  platform::Bar(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
  platform::Bar(0, 7, BoardWinX2, 14);
  platform::Bar(0, 445, BoardWinX2, 452);
}

// The parser's drawing is saved, the area is blanked, the expected text is drawn by hand with the
// same platform calls, and the two pictures are compared. This checks text, colour and position
// together without a stored image.
TEST_F(ParseTest, ResultTextStandsBesideTheGameNumber) {
  struct Case {
    const char* create;
    const char* result;
    const char* name;
    const char* text;
    int x;
  };
  // Characters are 8 pixels wide and the number's text starts at 381. "GAME 999" has 8 characters,
  // so it ends just where 445 begins. "GAME 12345" has 10, and one blank makes 11, which puts the
  // result at 381 + 88 = 469.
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
    // Has to be copied before BlankLines wipes the area it reads.
    const Pixels shown = Region(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
    BlankLines();
    platform::SetColor(HITEXTC);
    platform::OutTextXY(381, 5, c.name);
    platform::SetColor(REDBGC);
    platform::OutTextXY(c.x, 5, c.text);
    EXPECT_EQ(shown, Region(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2));
  }
}

TEST_F(ParseTest, LookShowsTheNoticeAndTheNames) {
  LineParse(kLook);
  const Pixels shown = Lines();
  BlankLines();
  platform::SetColor(HITEXTC);
  platform::OutTextXY(381, 5, "LOOK: Press <F3> to end LOOK");
  // Red's name belongs on the bottom line at 445 and black's on the top line at 7.
  platform::OutTextXY(184, 445, "alice");
  platform::OutTextXY(184, 7, "bob");
  EXPECT_EQ(shown, Lines());
}

TEST_F(ParseTest, AddedGameShowsTheLastMoveOnTheMoversLine) {
  // Taken before any line is parsed, while the move field is still empty. The field is 56 pixels
  // wide, room for 7 characters.
  const Pixels blank_move = Region(288, 7, 343, 14);
  struct Case {
    const char* line;
    int written_y, blank_y;
  };
  // The move number tells the side: 5 is odd and so red's, written on the line at 445; 6 is even
  // and black's, written on the line at 7.
  const Case cases[] = {
      {kAdd12, 445, 7},
      {"observe: Game 12 alice - bob added to observation list. 6 H9-G7 1700 1650 10 1650 1720", 7,
       445},
  };
  // There is no reset between the cases. The second line therefore finds red's move from the first
  // still on screen, and the check of blank_y holds only if the parser clears it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LineParse(c.line);
    EXPECT_NE(Region(288, c.written_y, 343, c.written_y + 7), blank_move);
    EXPECT_EQ(Region(288, c.blank_y, 343, c.blank_y + 7), blank_move);
  }
}

TEST_F(ParseTest, RedrawShownGameDrawsWhatTheFormsLastWrote) {
  struct Case {
    const char* name;
    std::vector<const char*> lines;
  };
  // Each row ends in a different kind of last drawing. The final one plays a move after a look, so
  // the redraw must reproduce what the two forms left together.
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
    // Clears what the previous row drew; otherwise old text could end up in `shown`, which the
    // redraw has no reason to repeat.
    BlankLines();
    for (const char* line : c.lines) LineParse(line);
    const Pixels shown = Lines();
    // Wiping the lines again makes sure that the pixels compared below come from RedrawShownGame
    // and not from the parser.
    BlankLines();
    RedrawShownGame();
    EXPECT_EQ(Lines(), shown);
  }
}

TEST_F(ParseTest, ResultAndRemovalLeaveNothingToDrawAgain) {
  // These are the two ways a shown game ends: by its result, or by being taken off the observation
  // list.
  for (const char* end : {"Game 12 alice - bob Red wins",
                          "observe: Game 12 alice - bob removed from observation list."}) {
    SCOPED_TRACE(end);
    ResetGame();
    LineParse(kCreate12);
    LineParse(kMove1);
    LineParse(end);
    // The ending line may itself have drawn something, such as the result text. With that wiped, a
    // redraw that still remembered the game or its result would change the picture.
    BlankLines();
    const Pixels blank = Lines();
    RedrawShownGame();
    EXPECT_EQ(Lines(), blank);
  }
}

}  // namespace
