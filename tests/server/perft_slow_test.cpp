// Depth 5 from the initial position: the published 133,312,995, too slow for every run.
#include <gtest/gtest.h>

#include "server/perft.h"

namespace qsrv {
namespace {

TEST(PerftSlow, InitialPositionDepthFive) {
  Position pos = Position::Initial();
  EXPECT_EQ(Perft(pos, 5), 133312995u);
}

}  // namespace
}  // namespace qsrv
