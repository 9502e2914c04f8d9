/*
 * Computes Elo changes for both sides and formats ratings.
 */
#include "server/store/rating.h"

#include <cmath>

namespace qsrv {

std::pair<int, int> RatingsAfter(int red, int black, Winner winner, int red_k, int black_k) {
  // Equal ratings expect 0.5, so a win at K 32 gives 16 points; 400 points more expects about
  // 0.91.
  const double expected_red = 1.0 / (1.0 + std::pow(10.0, (black - red) / 400.0));
  const double scored_red = winner == Winner::kRed ? 1.0 : winner == Winner::kDraw ? 0.5 : 0.0;
  const double surprise = scored_red - expected_red;
  // Black's surprise is red's negated, hence the minus.
  return {red + static_cast<int>(std::lround(red_k * surprise)),
          black - static_cast<int>(std::lround(black_k * surprise))};
}

std::string RatingText(int rating, int rated_games) {
  return std::to_string(rating) + (IsProvisional(rated_games) ? "P" : "");
}

}  // namespace qsrv
