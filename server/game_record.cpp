#include "server/game_record.h"

#include <cstdio>
#include <tuple>

namespace qsrv {

std::pair<int64_t, int64_t> RecordClocks(const ServerCore& core, const LiveGame& game) {
  if (game.absence) return {game.absence->red_ms, game.absence->black_ms};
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

bool NoteSaved(ServerCore& core, LiveGame& game, const base::Status& saved) {
  if (saved) {
    game.unsaved = false;
    return true;
  }
  if (game.unsaved) return false;
  game.unsaved = true;
  core.Broadcast(game, SaveFailed(game.number, saved.Failure()));
  return false;
}

std::string SaveFailed(int number, const base::Error& error) {
  std::fprintf(stderr, "qsrv: database: game %d could not be saved: %s\n", number,
               error.message.c_str());
  return error.disk_full ? "This game could not be saved: the disk is full."
                         : "This game could not be saved: the database failed.";
}

void AddRecord(ServerCore& core, LiveGame& game) {
  if (game.opponent == Opponent::kExhibition || game.record_id) return;
  base::Result<int64_t> added = core.db.AddLiveGame(RecordOf(core, game));
  if (NoteSaved(core, game, added ? base::Status() : base::Status(added.Failure())))
    game.record_id = *added;
}

void RecordMoves(ServerCore& core, LiveGame& game) {
  if (!game.record_id) {
    AddRecord(core, game);
    return;
  }
  const auto [red_ms, black_ms] = RecordClocks(core, game);
  NoteSaved(core, game,
            core.db.UpdateLiveGame(game.record_id, game.play.Moves(), red_ms, black_ms));
}

}  // namespace qsrv
