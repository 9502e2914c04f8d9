// Perft counts against published figures, and the move generator against a second one that
// tests every from-to pair by the rules alone.
#include <gtest/gtest.h>

#include "server/rules/perft.h"
#include "tests/server/naive_rules.h"

namespace qsrv {
namespace {

struct PerftCase {
  const char* fen;
  int depth;
  uint64_t nodes;
};

// The initial position's published figures (a middle-game figure and depth 5 are checked by
// the slow tests).
constexpr PerftCase kPublished[] = {
    {kInitialFen.data(), 1, 44},
    {kInitialFen.data(), 2, 1920},
    {kInitialFen.data(), 3, 79666},
    {kInitialFen.data(), 4, 3290240},
};

TEST(Perft, MatchesPublishedFigures) {
  for (const auto& c : kPublished) {
    auto pos = Position::FromFen(c.fen);
    ASSERT_TRUE(pos) << c.fen;
    EXPECT_EQ(Perft(*pos, c.depth), c.nodes) << c.fen << " depth " << c.depth;
  }
}

// Positions chosen for their corner cases: flying kings, pinned pieces, cannons over screens,
// blocked horses and elephants, pawns on the last row, checks by every kind.
constexpr const char* kCornerFens[] = {
    "4kcP1N/8n/3rb4/9/9/9/9/3p1A2R/4C1p2/4K4 b",
    "3k5/9/9/9/9/9/9/9/9/4K4 w",
    "3akab2/9/b8/9/2p1C4/9/9/4B4/4A4/3AK4 w",
    "4k4/4a4/9/9/9/4R4/9/9/9/3K5 b",
    "2bak4/4a4/2n1b4/pR2c4/9/2p6/P3P4/4C4/4A4/2BAK1B2 b",
    "r1bakab1r/9/1cn3nc1/p1p1p1p1p/9/9/P1P1P1P1P/1CN3NC1/9/R1BAKAB1R w",
    "5k3/3P5/9/9/9/9/9/9/3p5/4K4 w",
};

TEST(Perft, AgreesWithRuleByRuleGenerator) {
  for (const char* fen : kCornerFens) {
    auto pos = Position::FromFen(fen);
    ASSERT_TRUE(pos) << fen;
    for (int depth = 1; depth <= 3; ++depth)
      EXPECT_EQ(Perft(*pos, depth), NaivePerft(*pos, depth)) << fen << " depth " << depth;
  }
}

}  // namespace
}  // namespace qsrv
