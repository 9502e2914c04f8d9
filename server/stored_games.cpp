/*
 * Joins the collected games and the finished ones into one numbering.
 */
#include "server/stored_games.h"

#include <algorithm>

namespace qsrv {

std::vector<StoredGame> StoredGames(ServerCore& core, int first, int count) {
  std::vector<StoredGame> games;
  const int collected = static_cast<int>(core.collected);
  for (int i = first; i < std::min(collected, first + count); ++i) games.push_back(core.stored[i]);
  // With 10 collected, first 8 and count 5, the loop gives games 8 and 9, and three more are asked
  // for from finished game 0.
  const int played_first = std::max(0, first - collected);
  const int played_count = count - static_cast<int>(games.size());
  for (StoredGame& game : core.Read().FinishedGames(played_first, played_count))
    games.push_back(std::move(game));
  return games;
}

int CountStored(ServerCore& core) {
  return static_cast<int>(core.collected) + core.Read().CountFinished();
}

}  // namespace qsrv
