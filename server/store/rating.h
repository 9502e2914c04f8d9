// Ratings of registered names: Elo with K = 32, from 1500, changed after each rated game.
#pragma once

#include <utility>

#include "server/rules/game.h"

namespace qsrv {

constexpr int kEloK = 32;

// Red's and black's ratings after a game between them with this winner, rounded to the
// nearest point.
std::pair<int, int> RatingsAfter(int red, int black, Winner winner);

}  // namespace qsrv
