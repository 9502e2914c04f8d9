// The server-line reader on its own: each form by its first word and offsets, the fields its scan
// fills, and the lines that look like a form but are only text.
#include <gtest/gtest.h>

#include <string>

#include "core/server_line.h"

namespace {

// Runs sample server lines through ReadServerLine and compares the form and fields it returns with
// a table. A row names the fields that matter to it; except in plain text, a field left out must
// come back zero or empty, as the defaults here say. A second test asks KeptWhole, given the
// line's real length, whether a line went into its fields without loss.
struct LineCase {
  const char* line;
  LineForm form;
  // Designated initializers must follow the order of declaration, so moving a field here means
  // reordering the rows that name it.
  int64_t game = 0;
  const char* red = "";
  const char* black = "";
  int64_t move_number = 0;
  const char* move = "";
  int64_t red_time = 0, black_time = 0;
  int64_t increment = 0, red_rating = 0, black_rating = 0;
  // Null means that result_at is not checked for the row.
  const char* result = nullptr;  // form D: the text from result_at on
  bool cut = false;
};

// The row with the long name shows the cuts: of its 26 letters the first 19, a to s, are kept, and
// H2-E2-E3 becomes H2-E2. Reading goes on after the dropped rest, so 10 and 20 still land in the
// clock fields, and cut tells of the loss. In the look row the names end at full stops rather than
// blanks, so LIU DaHua stays one name.
const LineCase kCases[] = {
    {.line = "(12) H2-E2", .form = LineForm::kReplay, .move = "H2-E2"},
    {.line = "(3) undo", .form = LineForm::kReplay, .move = "undo"},
    {.line = "(3)", .form = LineForm::kText},
    {.line = "Game saved", .form = LineForm::kSaved},
    // The word is read into nine characters: a longer one is not "saved".
    {.line = "Game savedgame", .form = LineForm::kText},
    {.line = "Game 12 alice - bob created. 0 - 1800 1800 10 1650 1720",
     .form = LineForm::kCreated,
     .game = 12,
     .red = "alice",
     .black = "bob",
     .move = "-",
     .red_time = 1800,
     .black_time = 1800,
     .increment = 10,
     .red_rating = 1650,
     .black_rating = 1720},
    // The facts come after the line's first "created.", wherever it stands.
    {.line = "Game 7 created.x - bob created. 0 - 1 2 3 4 5",
     .form = LineForm::kText,
     .game = 7,
     .red = "created.x",
     .black = "bob"},
    {.line = "Game 12 alice - bob created. 0 - 1800", .form = LineForm::kText},
    {.line = "Game 12 alice - bob Red wins by checkmate.",
     .form = LineForm::kResult,
     .game = 12,
     .red = "alice",
     .black = "bob",
     .result = "Red wins by checkmate."},
    {.line = "Game 9 a - b   Both agree to a draw.",
     .form = LineForm::kResult,
     .game = 9,
     .red = "a",
     .black = "b",
     .result = "Both agree to a draw."},
    {.line = "Game 12 alice - bob 1 H2-E2 1795 1800",
     .form = LineForm::kMove,
     .game = 12,
     .red = "alice",
     .black = "bob",
     .move_number = 1,
     .move = "H2-E2",
     .red_time = 1795,
     .black_time = 1800},
    // Numbers are kept whole in 64 bits: the game number, and a clock beyond 16 bits.
    {.line = "Game 123456789012 a - b 2 undo 99999 -5",
     .form = LineForm::kMove,
     .game = 123456789012,
     .red = "a",
     .black = "b",
     .move_number = 2,
     .move = "undo",
     .red_time = 99999,
     .black_time = -5},
    {.line = "Game 12 alice - bob 1 H2-E2 1795", .form = LineForm::kText},
    {.line = "Game 12 alice - bob offers a draw.", .form = LineForm::kText},
    {.line = "Game x alice - bob 1 H2-E2 1 2", .form = LineForm::kText},
    // Names and move texts longer than their fields are cut, and the fields after stay in place.
    {.line = "Game 5 abcdefghijklmnopqrstuvwxyz - bob 3 H2-E2-E3 10 20",
     .form = LineForm::kMove,
     .game = 5,
     .red = "abcdefghijklmnopqrs",
     .black = "bob",
     .move_number = 3,
     .move = "H2-E2",
     .red_time = 10,
     .black_time = 20,
     .cut = true},
    {.line = "observe: Game 12 alice - bob removed from observation list.",
     .form = LineForm::kRemoved,
     .game = 12,
     .red = "alice",
     .black = "bob"},
    {.line = "observe: Game 12 alice - bob added to observation list. 5 H0-G2 1700 1650 10 1650 "
             "1720",
     .form = LineForm::kAdded,
     .game = 12,
     .red = "alice",
     .black = "bob",
     .move_number = 5,
     .move = "H0-G2",
     .red_time = 1700,
     .black_time = 1650,
     .increment = 10,
     .red_rating = 1650,
     .black_rating = 1720},
    {.line = "observe: Game 12 alice - bob added to observation list.", .form = LineForm::kText},
    {.line = "observe: No such game.", .form = LineForm::kText},
    {.line = "look: Game: LIU DaHua.HU RongHua.",
     .form = LineForm::kLook,
     .red = "LIU DaHua",
     .black = "HU RongHua"},
    {.line = "look: Game: only one.", .form = LineForm::kText},
    {.line = "look: Games stored: 3", .form = LineForm::kText},
    {.line = "QSRV% ", .form = LineForm::kPrompt},
    {.line = "QSRV% who", .form = LineForm::kPrompt},
    {.line = "", .form = LineForm::kText},
    {.line = " \t ", .form = LineForm::kText},
    {.line = "Game", .form = LineForm::kText},
    {.line = "alice tells you: Game 12 alice - bob 1 H2-E2 1 2", .form = LineForm::kText},
};

TEST(ServerLineTest, EachFormAndItsFields) {
  for (const LineCase& c : kCases) {
    // The rows share the checks below, so a failure needs the line itself to show which row it
    // came from.
    SCOPED_TRACE(c.line);
    const ServerLine l = ReadServerLine(c.line);
    EXPECT_EQ(l.form, c.form);
    // For plain text the form is the whole answer; the other fields are not compared.
    if (c.form == LineForm::kText) continue;
    EXPECT_EQ(l.game, c.game);
    EXPECT_STREQ(l.red, c.red);
    EXPECT_STREQ(l.black, c.black);
    EXPECT_EQ(l.move_number, c.move_number);
    EXPECT_STREQ(l.move, c.move);
    EXPECT_EQ(l.red_time, c.red_time);
    EXPECT_EQ(l.black_time, c.black_time);
    EXPECT_EQ(l.increment, c.increment);
    EXPECT_EQ(l.red_rating, c.red_rating);
    EXPECT_EQ(l.black_rating, c.black_rating);
    if (c.result != nullptr) {
      // result_at is an offset into the line that was read, so the text is reached through c.line.
      // In the row for game 9 it is 15: twelve characters up to the second name, then three
      // blanks.
      EXPECT_STREQ(c.line + l.result_at, c.result);
    }
    EXPECT_EQ(l.cut, c.cut);
  }
}

TEST(ServerLineTest, KeptWholeOnlyWhenNothingIsCutOrHeld) {
  // The length goes in beside the fields, so a line that is too long can be told even when its
  // form fills none of them.
  auto kept = [](const std::string& line) {
    return KeptWhole(ReadServerLine(line.c_str()), line.size());
  };
  EXPECT_TRUE(kept("Game 12 alice - bob 1 H2-E2 1795 1800"));
  // 32767 and -32768 are the ends of a 16-bit number and still count as kept. The game number is
  // far larger, so that limit does not apply to it.
  EXPECT_TRUE(kept("Game 123456789012 a - b 2 undo 32767 -32768"));
  // One past the upper end: the reader has room for 32768 in its 64 bits, but KeptWhole turns it
  // down.
  EXPECT_FALSE(kept("Game 12 a - b 2 undo 32768 0"));
  // Twenty letters, one more than a name field takes.
  EXPECT_FALSE(kept("Game 12 abcdefghijklmnopqrst - b 2 undo 1 0"));
  // The 16-bit limit covers the ratings too; the last number here is Black's.
  EXPECT_FALSE(kept("Game 12 a - b created. 0 - 1 1 1 1 99999"));
  // These lines are plain text, so the length alone decides: one character over kLineLength fails,
  // exactly kLineLength passes.
  EXPECT_FALSE(kept(std::string(server_line::kLineLength + 1, 'x')));
  EXPECT_TRUE(kept(std::string(server_line::kLineLength, 'x')));
  // A stored game's names may be longer than the player line shows.
  EXPECT_TRUE(kept("look: Game: " + std::string(30, 'r') + "." + std::string(30, 'b') + "."));
}

}  // namespace
