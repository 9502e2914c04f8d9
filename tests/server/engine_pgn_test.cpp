// The engine (mates, plays legal moves, beats a random mover) and the stored games.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "server/engine/search.h"
#include "server/rules/game.h"
#include "server/rules/notation.h"
#include "server/rules/pgn.h"

namespace qsrv {
namespace {

TEST(Engine, FindsMateInOne) {
  // The rook on A8 holds rank 8, so a check along rank 9 from B9 leaves the king on D9 no square.
  const Position pos = *Position::FromFen("3k5/R8/1R7/9/9/9/9/9/9/4K4 w");
  const SearchOutcome out = Search(pos, {{pos.Hash(), pos.InCheck()}}, {2'000, 4});
  EXPECT_EQ(MoveText(out.best), "B7-B9");
  EXPECT_GT(out.score, kMateScore - 10);
}

TEST(Engine, TakesAHangingRook) {
  const Position pos = *Position::FromFen("4k4/9/9/9/9/r8/9/9/9/R2K5 w");
  EXPECT_EQ(MoveText(Search(pos, {}, {2'000, 3}).best), "A0-A4");
}

TEST(Engine, StopsWhenAsked) {
  // The stop is requested before the search begins, so this covers the earliest possible stop:
  // Search must still hand back a legal move.
  std::stop_source stop;
  stop.request_stop();
  Position pos = Position::Initial();
  const auto start = std::chrono::steady_clock::now();
  const SearchOutcome out = Search(pos, {}, {60'000, 64}, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(pos.IsLegal(out.best));
}

// Behind in material, the engine does not check for ever to hold a draw: perpetual check
// loses.
TEST(Engine, DoesNotCheckPerpetually) {
  // Red checks from A8 and A9 in turn while the king steps between D8 and D9, so these four plies
  // bring the starting position back with red to move.
  Game game(3'600'000, 0, 0, *Position::FromFen("R8/3k5/6n2/9/7cr/9/9/9/9/2BAKAB2 w"));
  for (const char* move : {"A9-A8", "D8-D9", "A8-A9", "D9-D8"})
    ASSERT_TRUE(game.Play(*ParseMoveText(move), 0)) << move;
  // The game's history goes in with the position, as the board alone does not show that A9-A8
  // would go on with a repetition.
  const SearchOutcome out = Search(game.Pos(), game.History(), {5'000, 6});
  EXPECT_NE(MoveText(out.best), "A9-A8");
  // What it plays instead is judged by the material, nowhere near a lost game.
  EXPECT_GT(out.score, -kMateScore / 4);
}

// Every game against a random mover ends in the engine's win, whichever side it has.
TEST(Engine, BeatsARandomMover) {
  // A fixed seed gives the same random numbers on every run.
  std::mt19937 random(20240611);
  for (int round = 0; round < 4; ++round) {
    const Side engine = round % 2 ? Side::kBlack : Side::kRed;
    Game game(3'600'000, 0, 0);
    // At most 400 plies, 200 a side; a game still open then fails the Over() check below.
    for (int ply = 0; ply < 400 && !game.Over(); ++ply) {
      Position pos = game.Pos();
      Move move;
      if (game.ToMove() == engine) {
        move = Search(pos, game.History(), {25, 64}).best;
      } else {
        MoveList legal;
        pos.LegalMoves(legal);
        // The list cannot be empty here, which the remainder needs: checkmate and stalemate end
        // the game and so the loop.
        move = legal[static_cast<int>(random() % legal.Size())];
      }
      // Every move is played at time 0, so no clock runs down and the result comes from the board.
      ASSERT_TRUE(game.Play(move, 0)) << MoveText(move);
    }
    ASSERT_TRUE(game.Over()) << "round " << round;
    EXPECT_EQ(game.Result()->winner, engine == Side::kRed ? Winner::kRed : Winner::kBlack)
        << "round " << round << ": " << ResultText(*game.Result());
  }
}

TEST(StoredGames, BuiltInCollectionIsReadWhole) {
  const PgnReport report = ReadPgn(BuiltInGames());
  EXPECT_EQ(report.rejected, 0);
  // An assertion that stops the test, since front() below needs a game to be there.
  ASSERT_EQ(report.games.size(), 41u);
  const StoredGame& first = report.games.front();
  EXPECT_EQ(first.event, "Jiafun Cup National Champion 1997");
  EXPECT_EQ(first.red, "LIU DianZhong");
  EXPECT_EQ(first.black, "LIU DaHua");
  EXPECT_EQ(first.moves.size(), 76u);
  EXPECT_EQ(MoveText(first.moves.front()), "H2-E2");
  EXPECT_EQ(MoveText(first.moves.back()), "B4-C2");
}

TEST(StoredGames, GamesWithBadMovesAreLeftOut) {
  // Game two has a horse going straight from h9 to h5 and game three a word that is no move; game
  // four names no players but is kept.
  const PgnReport report = ReadPgn(
      "[Event \"one\"]\n[Red \"A\"]\n[Black \"B\"]\n\n1. h2e2 {a comment} h9g7 2.h0g2 1-0\n\n"
      "[Event \"two\"]\n[Red \"C\"]\n[Black \"D\"]\n\n1. h2e2 h9h5\n\n"
      "[Event \"three\"]\n[Red \"E\"]\n[Black \"F\"]\n\n1. h2e2 zz99\n\n"
      "[Event \"four\"]\n\n1. b0c2 *\n");
  EXPECT_EQ(report.rejected, 2);
  ASSERT_EQ(report.games.size(), 2u);
  // The move numbers, the comment in braces and the result are not counted as moves, even where
  // "2.h0g2" has no space.
  EXPECT_EQ(report.games[0].moves.size(), 3u);
  EXPECT_EQ(report.games[1].event, "four");
  EXPECT_EQ(report.games[1].moves.size(), 1u);
}

}  // namespace
}  // namespace qsrv
