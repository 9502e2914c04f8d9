/*
 * Keeps clocks_at, which maps a number of moves made to both clocks at that point, in step with
 * the game. PlayersEngaged writes the first entry through MarkClocks, and TakeBackPlies reads the
 * entries back and drops those past the moves that remain.
 */
#include "server/club_games.h"

#include <algorithm>

#include "server/game_record.h"

namespace qsrv {

void PlayersEngaged(ServerCore& core, LiveGame& game) {
  User* red = core.Find(game.red_user);
  User* black = core.Find(game.black_user);
  // Either pointer may be null, as when that side has no user here. Seeks go for a game against
  // the engine too, since this comes before the test of the opponent.
  for (const User* player : {red, black})
    if (player)
      std::erase_if(core.seeks, [&](const Seek& seek) { return seek.from == player->id; });
  if (game.opponent == Opponent::kUser && red && black) {
    const int64_t increment = game.play.IncrementMs();
    red->last_game = LastGame{black->name, Side::kRed, game.base_ms, increment, game.rated};
    black->last_game = LastGame{red->name, Side::kBlack, game.base_ms, increment, game.rated};
  }
  MarkClocks(core, game);
}

void TakeBackPlies(ServerCore& core, LiveGame& game, size_t plies, bool restore_clocks) {
  const int64_t now = core.now();
  for (size_t i = 0; i < plies; ++i) {
    if (!game.play.TakeBack(now)) break;
    const size_t made = game.play.Moves().size();
    // The count is read after the ply is undone, so it names the position returned to: from 12
    // moves the first pass looks up entry 11. Without an entry the clocks are left alone.
    if (const auto it = game.clocks_at.find(made); restore_clocks && it != game.clocks_at.end())
      game.play.SetClocks(it->second.first, it->second.second, now);
    core.Broadcast(game, MoveLine(game.header, static_cast<int>(made), "undo",
                                  game.play.RemainingSeconds(Side::kRed, now),
                                  game.play.RemainingSeconds(Side::kBlack, now)));
  }
  // The entry for the current count survives: with 10 moves left, entries from 11 up are erased.
  game.clocks_at.erase(game.clocks_at.upper_bound(game.play.Moves().size()), game.clocks_at.end());
  RecordMoves(core, game);
}

void MarkClocks(ServerCore& core, LiveGame& game) {
  const int64_t now = core.now();
  const size_t made = game.play.Moves().size();
  game.clocks_at.erase(game.clocks_at.upper_bound(made), game.clocks_at.end());
  game.clocks_at[made] = {game.play.RemainingMs(Side::kRed, now),
                          game.play.RemainingMs(Side::kBlack, now)};
}

}  // namespace qsrv
