// Ratings of registered names: Elo from 1500, changed after each rated game. A name's rating is
// provisional for its first kProvisionalGames rated games, and moves with a larger K meanwhile,
// so that it comes near the player's strength quickly; each side's change uses its own K.
#pragma once

#include <string>
#include <utility>

#include "server/rules/game.h"

namespace qsrv {

constexpr int kEloK = 32;
constexpr int kProvisionalK = 64;
constexpr int kProvisionalGames = 20;

constexpr bool IsProvisional(int rated_games) {
  return rated_games < kProvisionalGames;
}
constexpr int KFactor(int rated_games) {
  return IsProvisional(rated_games) ? kProvisionalK : kEloK;
}

// Red's and black's ratings after a game between them with this winner, rounded to the
// nearest point; with the same K on both sides no points are made or lost.
std::pair<int, int> RatingsAfter(int red, int black, Winner winner, int red_k = kEloK,
                                 int black_k = kEloK);

// The rating as people read it: "1532P" while provisional.
std::string RatingText(int rating, int rated_games);

}  // namespace qsrv
