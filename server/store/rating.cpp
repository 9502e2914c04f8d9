#include "server/store/rating.h"

#include <cmath>

namespace qsrv {

std::pair<int, int> RatingsAfter(int red, int black, Winner winner) {
  const double expected_red = 1.0 / (1.0 + std::pow(10.0, (black - red) / 400.0));
  const double scored_red = winner == Winner::kRed ? 1.0 : winner == Winner::kDraw ? 0.5 : 0.0;
  // One change, added to one and taken from the other, so that no points are made or lost.
  const int change = static_cast<int>(std::lround(kEloK * (scored_red - expected_red)));
  return {red + change, black - change};
}

}  // namespace qsrv
