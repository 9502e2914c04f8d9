/*
 * Turns a LiveGame into the values the database stores. RecordOf fills a whole record, while
 * RecordMoves sends just the moves and clocks. Both take the times from RecordClocks, so a game
 * with an absent player is written with the same frozen clocks either way.
 */
#include "server/game_record.h"

#include <tuple>

namespace qsrv {

std::pair<int64_t, int64_t> RecordClocks(const ServerCore& core, const LiveGame& game) {
  if (game.absence) return {game.absence->red_ms, game.absence->black_ms};
  // One reading of the time serves both sides, so the two clocks belong to the same instant.
  const int64_t now = core.now();
  return {game.play.RemainingMs(Side::kRed, now), game.play.RemainingMs(Side::kBlack, now)};
}

GameRecord RecordOf(const ServerCore& core, const LiveGame& game) {
  GameRecord record;
  record.id = game.record_id;
  record.red = game.header.red;
  record.black = game.header.black;
  record.engine_level = game.opponent == Opponent::kEngine ? game.engine_level : 0;
  record.engine_side = game.engine_side;
  record.base_ms = game.base_ms;
  record.increment_ms = game.play.IncrementMs();
  record.moves = game.play.Moves();
  std::tie(record.red_ms, record.black_ms) = RecordClocks(core, game);
  return record;
}

void RecordMoves(ServerCore& core, const LiveGame& game) {
  // A game whose record_id is 0 leaves the database untouched.
  if (!game.record_id) return;
  const auto [red_ms, black_ms] = RecordClocks(core, game);
  core.db.UpdateLiveGame(game.record_id, game.play.Moves(), red_ms, black_ms);
}

}  // namespace qsrv
