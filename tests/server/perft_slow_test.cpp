// Perft counts too slow for every run: depth 5 from the initial position, and a published
// depth-4 figure of a middle-game position.
#include <gtest/gtest.h>

#include "server/rules/perft.h"

namespace qsrv {
namespace {

TEST(PerftSlow, InitialPositionDepthFive) {
  Position pos = Position::Initial();
  EXPECT_EQ(Perft(pos, 5), 133312995u);
}

TEST(PerftSlow, MiddleGameDepthFour) {
  auto pos =
      Position::FromFen("1rbaka2R/5r3/6n2/2p1p1p2/4P1bP1/PpC3Bc1/1nPR2P2/2N2AN2/1c2K1p2/2BAC4 w");
  ASSERT_TRUE(pos);
  EXPECT_EQ(Perft(*pos, 4), 4485547u);
}

}  // namespace
}  // namespace qsrv
