// The game lines byte for byte, and as the client's reader splits them into fields.
#include <gtest/gtest.h>

#include "core/server_line.h"
#include "server/lines.h"
#include "server/rules/game.h"

namespace qsrv {
namespace {

// Shared by the game-line tests below: game number, red's name, black's name, red's rating,
// black's rating. The created and added lines end with the two ratings; the move, result and
// removed lines leave them out.
const GameHeader kHeader{12, "alice", "bob", 1650, 1720};

TEST(Lines, CreatedLine) {
  // The braces hold the moves made, the last move, red's clock, black's clock and the increment.
  // Before the first move the count is 0 and "-" fills the move's place, so the fields after it
  // keep their positions.
  const std::string line = CreatedLine(kHeader, {0, "-", 1800, 1800, 10});
  EXPECT_EQ(line, "Game 12 alice - bob created. 0 - 1800 1800 10 1650 1720");
  const ServerLine r = ReadServerLine(line.c_str());
  EXPECT_EQ(r.form, LineForm::kCreated);
  EXPECT_EQ(r.game, 12);
  EXPECT_STREQ(r.red, "alice");
  EXPECT_STREQ(r.black, "bob");
  EXPECT_EQ(r.red_time, 1800);
  EXPECT_EQ(r.black_time, 1800);
  EXPECT_EQ(r.increment, 10);
  EXPECT_EQ(r.red_rating, 1650);
  EXPECT_EQ(r.black_rating, 1720);
}

TEST(Lines, MoveAndUndoLines) {
  const std::string move = MoveLine(kHeader, 1, "H2-E2", 1795, 1800);
  EXPECT_EQ(move, "Game 12 alice - bob 1 H2-E2 1795 1800");
  const std::string undo = MoveLine(kHeader, 0, "undo", 1790, 1800);
  EXPECT_EQ(undo, "Game 12 alice - bob 0 undo 1790 1800");
  // An undo has the form of a move: the reader gives kMove for both, and only the text "undo" and
  // the lowered count (1 back to 0) tell them apart. Black's clock is 1800 in both lines, so the
  // tuple carries red's alone.
  for (const auto& [line, text, moves, red] :
       {std::tuple{move, "H2-E2", 1, 1795}, std::tuple{undo, "undo", 0, 1790}}) {
    const ServerLine r = ReadServerLine(line.c_str());
    EXPECT_EQ(r.form, LineForm::kMove) << line;
    EXPECT_STREQ(r.move, text);
    EXPECT_EQ(r.move_number, moves);
    EXPECT_EQ(r.red_time, red);
    EXPECT_EQ(r.black_time, 1800);
  }
}

TEST(Lines, ResultAndSavedLines) {
  constexpr const char* kResults[] = {"Red wins by checkmate.", "Black wins on time.",
                                      "Red wins: black resigns.", "Both agree to a draw.",
                                      "Both draw by repetition."};
  for (const char* result : kResults) {
    const std::string line = ResultLine(kHeader, result);
    EXPECT_EQ(line, std::string("Game 12 alice - bob ") + result);
    const ServerLine r = ReadServerLine(line.c_str());
    EXPECT_EQ(r.form, LineForm::kResult) << line;
    // result_at is an offset into the line, not a copy of the text. "Game 12 alice - bob " takes
    // 20 characters, so the result starts at 20 and runs to the end, with any colon of its own.
    EXPECT_EQ(line.substr(r.result_at), result);
  }
  EXPECT_EQ(ReadServerLine(std::string(kSavedLine).c_str()).form, LineForm::kSaved);
}

// Every result the server can send, for every winner: the client writes it beside "GAME n" in
// the room left on the game line, and its log takes the winner from the first word.
TEST(Lines, EveryResultTextFitsTheGameLineAndStartsWithTheWinner) {
  // Written out by hand: a reason added to EndReason is not checked until it is listed here. Each
  // is paired with each winner, 24 texts in all, even pairs such as a draw with kCheckmate.
  constexpr EndReason kReasons[] = {EndReason::kCheckmate,      EndReason::kStalemate,
                                    EndReason::kResignation,    EndReason::kTime,
                                    EndReason::kAgreement,      EndReason::kRepetition,
                                    EndReason::kPerpetualCheck, EndReason::kForfeit};
  const struct {
    Winner winner;
    // The space at the end makes the check take a whole first word.
    const char* word;
  } kWinners[] = {{Winner::kRed, "Red "}, {Winner::kBlack, "Black "}, {Winner::kDraw, "Both "}};
  for (const auto& [winner, word] : kWinners) {
    for (EndReason reason : kReasons) {
      const std::string text = ResultText({winner, reason});
      EXPECT_LE(text.size(), kClientResultLength) << text;
      EXPECT_TRUE(text.starts_with(word)) << text;
      const std::string line = ResultLine(kHeader, text);
      const ServerLine r = ReadServerLine(line.c_str());
      EXPECT_EQ(r.form, LineForm::kResult) << text;
      EXPECT_EQ(line.substr(r.result_at), text);
    }
  }
}

TEST(Lines, ObserveLines) {
  // The same five values as in a created line, here for a game under way. 1650 stands twice in the
  // text: first as black's clock, then as red's rating.
  const std::string added = ObserveAddedLine(kHeader, {5, "H0-G2", 1700, 1650, 10});
  EXPECT_EQ(added,
            "observe: Game 12 alice - bob added to observation list. 5 H0-G2 1700 1650 10 1650 "
            "1720");
  const ServerLine r = ReadServerLine(added.c_str());
  EXPECT_EQ(r.form, LineForm::kAdded);
  EXPECT_EQ(r.game, 12);
  EXPECT_EQ(r.move_number, 5);
  EXPECT_STREQ(r.move, "H0-G2");
  EXPECT_EQ(r.red_time, 1700);
  EXPECT_EQ(r.black_time, 1650);

  const std::string removed = ObserveRemovedLine(kHeader);
  EXPECT_EQ(removed, "observe: Game 12 alice - bob removed from observation list.");
  // Both observe lines share their start up to the names, so the form depends on the words after
  // them.
  EXPECT_EQ(ReadServerLine(removed.c_str()).form, LineForm::kRemoved);
  EXPECT_EQ(ReadServerLine(removed.c_str()).game, 12);
}

TEST(Lines, ReplayLookAndPrompt) {
  EXPECT_EQ(ReplayLine(1, "H2-E2"), "(1) H2-E2");
  // A three-digit number moves the text from offset 4, after "(1) ", to offset 6, after "(117) ".
  EXPECT_STREQ(ReadServerLine(ReplayLine(117, "A9-A8").c_str()).move, "A9-A8");
  EXPECT_EQ(LookLine("alice", "bob"), "look: Game: alice.bob.");
  // Names may contain spaces: the dot alone parts red from black.
  const ServerLine look = ReadServerLine(LookLine("LIU DaHua", "HU RongHua").c_str());
  EXPECT_EQ(look.form, LineForm::kLook);
  EXPECT_STREQ(look.red, "LIU DaHua");
  EXPECT_STREQ(look.black, "HU RongHua");
  EXPECT_EQ(ReadServerLine(std::string(kPrompt).c_str()).form, LineForm::kPrompt);
}

}  // namespace
}  // namespace qsrv
