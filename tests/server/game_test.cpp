// A game's clocks and endings, and the reading of typed lines.
#include <gtest/gtest.h>

#include <span>

#include "server/net/line_reader.h"
#include "server/rules/game.h"
#include "server/rules/notation.h"

namespace qsrv {
namespace {

Move M(const char* text) {
  return *ParseMoveText(text);
}

TEST(Game, ClocksChargeTheMoverAndAddTheIncrement) {
  Game game(60'000, 2'000, 0);
  ASSERT_TRUE(game.Play(M("H2-E2"), 5'000));
  EXPECT_EQ(game.RemainingMs(Side::kRed, 5'000), 57'000);
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 5'000), 60'000);
  // Black's clock runs now, red's stands.
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 9'500), 55'500);
  EXPECT_EQ(game.RemainingSeconds(Side::kBlack, 9'500), 56);
  EXPECT_EQ(game.RemainingSeconds(Side::kBlack, 9'999), 56);
  EXPECT_EQ(game.RemainingSeconds(Side::kBlack, 10'000), 55);
  EXPECT_EQ(game.RemainingMs(Side::kRed, 9'500), 57'000);
  ASSERT_TRUE(game.Play(M("H9-G7"), 15'000));
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 15'000), 52'000);
  // A takeback gives no time back.
  ASSERT_TRUE(game.TakeBack(16'000));
  EXPECT_EQ(game.ToMove(), Side::kBlack);
  EXPECT_EQ(game.RemainingMs(Side::kRed, 16'000), 56'000);
  EXPECT_EQ(game.Moves().size(), 1u);
}

TEST(Game, FlagFallsExactlyWhenTheClockRunsOut) {
  Game game(10'000, 0, 0);
  ASSERT_TRUE(game.Play(M("H2-E2"), 1'000));
  EXPECT_EQ(game.MsUntilFlag(1'000), 10'000);
  EXPECT_FALSE(game.CheckFlag(10'999));
  EXPECT_TRUE(game.CheckFlag(11'000));
  EXPECT_EQ(game.Result(), (GameResult{Winner::kRed, EndReason::kTime}));
  EXPECT_EQ(ResultText(*game.Result()), "Red wins on time.");
}

TEST(Game, AHeldClockStandsUntilReleasedAndCannotFall) {
  Game game(10'000, 0, 0);
  ASSERT_TRUE(game.Play(M("H2-E2"), 1'000));
  // Black's search waits its turn from 1 s to 30 s: its clock stands and its flag holds.
  game.Hold(1'000);
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 30'000), 10'000);
  EXPECT_FALSE(game.CheckFlag(30'000));
  EXPECT_GT(game.MsUntilFlag(30'000), 1'000'000);
  // From the search's start it runs.
  game.Release(30'000);
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 30'400), 9'600);
  ASSERT_TRUE(game.Play(M("H9-G7"), 30'500));
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 30'500), 9'500);
  // A hold is for one turn: the move ends it, as a take-back does.
  game.Hold(31'000);
  ASSERT_TRUE(game.TakeBack(32'000));
  EXPECT_FALSE(game.Held());
  EXPECT_EQ(game.RemainingMs(Side::kBlack, 33'000), 8'500);
}

TEST(Game, MoveAfterTheFlagLosesOnTime) {
  Game game(10'000, 0, 0);
  EXPECT_FALSE(game.Play(M("H2-E2"), 10'500));
  EXPECT_EQ(game.Result(), (GameResult{Winner::kBlack, EndReason::kTime}));
  EXPECT_TRUE(game.Moves().empty());
}

TEST(Game, IllegalMoveChangesNothing) {
  Game game(10'000, 0, 0);
  EXPECT_FALSE(game.Play(M("H2-G3"), 100));
  EXPECT_FALSE(game.Play(M("H7-H6"), 100));
  EXPECT_TRUE(game.Moves().empty());
  EXPECT_FALSE(game.Over());
  EXPECT_EQ(game.RemainingMs(Side::kRed, 0), 10'000);
}

TEST(Game, EndsByCheckmateStalemateAndRepetition) {
  Game mate(60'000, 0, 0, *Position::FromFen("3k5/R8/1R7/9/9/9/9/9/9/4K4 w"));
  ASSERT_TRUE(mate.Play(M("B7-B9"), 1));
  ASSERT_TRUE(mate.Result());
  EXPECT_EQ(ResultText(*mate.Result()), "Red wins by checkmate.");

  Game stalemate(60'000, 0, 0, *Position::FromFen("3k5/R8/9/9/9/9/9/9/8R/4K4 w"));
  ASSERT_TRUE(stalemate.Play(M("I1-I2"), 1));
  ASSERT_TRUE(stalemate.Result());
  EXPECT_EQ(ResultText(*stalemate.Result()), "Red wins by stalemate.");

  Game repeat(60'000, 0, 0);
  constexpr const char* kShuffle[] = {"H0-G2", "H9-G7", "G2-H0", "G7-H9"};
  for (int round = 0; round < 2; ++round) {
    for (const char* move : kShuffle) {
      EXPECT_FALSE(repeat.Over()) << round << " " << move;
      ASSERT_TRUE(repeat.Play(M(move), 1));
    }
  }
  ASSERT_TRUE(repeat.Result());
  EXPECT_EQ(ResultText(*repeat.Result()), "Both draw by repetition.");
}

// A red rook checks the black king up and down (black is ahead: rook, cannon and horse).
constexpr const char* kPerpetualFen = "R8/3k5/6n2/9/7cr/9/9/9/9/2BAKAB2 w";
constexpr const char* kCheckingCycle[] = {"A9-A8", "D8-D9", "A8-A9", "D9-D8"};
// The same position comes round, but red checks with only half its moves.
constexpr const char* kSometimesChecking[] = {"A9-A8", "D8-D9", "E0-E1", "G7-H9",
                                              "A8-A9", "D9-D8", "E1-E0", "H9-G7"};

TEST(Game, PerpetualCheckLosesOtherRepetitionsDraw) {
  const struct {
    std::span<const char* const> cycle;
    const char* result;
  } kCases[] = {
      {kCheckingCycle, "Black wins: long check."},
      {kSometimesChecking, "Both draw by repetition."},
  };
  for (const auto& c : kCases) {
    Game game(60'000, 0, 0, *Position::FromFen(kPerpetualFen));
    for (int round = 0; round < 2; ++round) {
      for (const char* move : c.cycle) {
        ASSERT_FALSE(game.Over()) << c.result << ": round " << round << " " << move;
        ASSERT_TRUE(game.Play(M(move), 1)) << move;
      }
    }
    ASSERT_TRUE(game.Result()) << c.result;
    EXPECT_EQ(ResultText(*game.Result()), c.result);
  }
}

// The rule itself, on made-up histories: who checked with each move, and who is to move.
TEST(Game, PerpetualCheckerJudgesEachSidesMoves) {
  const auto history = [](std::initializer_list<bool> checks) {
    std::vector<SeenPosition> seen;
    for (bool check : checks) seen.push_back({42, check});
    return seen;
  };
  const struct {
    std::vector<SeenPosition> since;
    Side to_move;
    std::optional<Side> checker;
  } kCases[] = {
      // Red to move at the end: the last move was black's, the one before red's.
      {history({false, true, false, true, false}), Side::kRed, Side::kRed},
      {history({false, false, true, false, true}), Side::kRed, Side::kBlack},
      {history({false, true, true, true, true}), Side::kRed, std::nullopt},     // both check
      {history({false, true, false, false, false}), Side::kRed, std::nullopt},  // red once
      {history({false, false, false, false, false}), Side::kRed, std::nullopt},
      // Black to move at the end: the last move was red's.
      {history({false, false, true, false, true}), Side::kBlack, Side::kRed},
      // The first position's own check says nothing of the moves since.
      {history({true, true, false, true, false}), Side::kRed, Side::kRed},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(PerpetualChecker(c.since, c.to_move), c.checker)
        << c.since.size() << " positions, " << (c.to_move == Side::kRed ? "red" : "black");
}

TEST(LineReader, EndsLinesAtCrLfOrBoth) {
  LineReader reader;
  auto lines = reader.Feed("who\rgames\nplay\r\nhelp\n\r");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "who");
  EXPECT_EQ(lines[1].text, "games");
  EXPECT_EQ(lines[2].text, "play");
  EXPECT_EQ(lines[3].text, "help");
  EXPECT_EQ(lines[4].text, "");  // LF then CR: two line ends
  // A line may come in pieces, and a CR LF pair may be split between them.
  EXPECT_TRUE(reader.Feed("tell bob\thi").empty());
  lines = reader.Feed("\r");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "tell bob hi");
  EXPECT_TRUE(reader.Feed("\n").empty());
}

TEST(LineReader, CutsLongLinesAndMarksControlBytes) {
  LineReader reader;
  const std::string huge(10'000, 'x');
  auto lines = reader.Feed(huge + "\rok\r" +
                           std::string("a\x01\x7f"
                                       "b\0c",
                                       6) +
                           "\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].too_long);
  EXPECT_EQ(lines[0].text.size(), LineReader::kMaxLine);
  EXPECT_FALSE(lines[1].too_long);
  EXPECT_FALSE(lines[1].binary);
  EXPECT_EQ(lines[1].text, "ok");
  EXPECT_TRUE(lines[2].binary);
  std::string exactly(LineReader::kMaxLine, 'y');
  lines = reader.Feed(exactly + "\r");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].too_long);
}

}  // namespace
}  // namespace qsrv
