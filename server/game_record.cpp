#include "server/game_record.h"

#include <cstdio>
#include <tuple>

namespace qsrv {
namespace {

// After a write of the record: whether it worked, those who were in the game told as SaveGame
// says.
void NoteSaved(ServerCore& core, int64_t record_id, int number, const std::vector<UserId>& audience,
               const base::Status& saved) {
  if (saved) {
    core.saves.unsaved.erase(record_id);
    return;
  }
  if (!core.saves.unsaved.insert(record_id).second) return;
  const std::string told = SaveFailed(number, saved.Failure());
  for (UserId id : audience)
    if (User* user = core.Find(id)) Send(*user, told);
}

bool InPlay(const ServerCore& core, int64_t record_id) {
  for (const auto& [number, game] : core.games)
    if (game->record_id == record_id) return true;
  return false;
}

// A write the users waited for is done: their lines go on, and they are prompted.
void LetGo(ServerCore& core, const std::vector<UserId>& users) {
  for (UserId id : users)
    if (User* user = core.Find(id); user && user->awaiting_writes > 0) {
      --user->awaiting_writes;
      user->wants_prompt = true;
      user->MarkReady();
    }
}

}  // namespace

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

namespace {

// The holds on their output; SaveGame's result for those in the game.
uint64_t QueueGameWrite(ServerCore& core, LiveGame& game, StoreWriter::Write write,
                        StoreWriter::Then then, bool hold_lines) {
  std::vector<UserId> audience;
  for (User* user : core.Audience(game)) {
    audience.push_back(user->id);
    if (hold_lines) ++user->awaiting_writes;
  }
  const uint64_t number = core.saves.writer.Queue(
      std::move(write), [&core, record_id = game.record_id, game_number = game.number, audience,
                         hold_lines, then = std::move(then)](const base::Status& saved) {
        NoteSaved(core, record_id, game_number, audience, saved);
        // A game that is over tells nothing more about its record.
        if (!InPlay(core, record_id)) core.saves.unsaved.erase(record_id);
        if (then) then(saved);
        if (hold_lines) LetGo(core, audience);
      });
  for (UserId id : audience)
    if (const User* user = core.Find(id)) core.saves.holds.Hold(id, user->out.size(), number);
  return number;
}

}  // namespace

void WriteFor(ServerCore& core, const std::vector<UserId>& users, StoreWriter::Write write,
              StoreWriter::Then then) {
  for (UserId id : users)
    if (User* user = core.Find(id)) ++user->awaiting_writes;
  const uint64_t number = core.saves.writer.Queue(
      std::move(write), [&core, users, then = std::move(then)](const base::Status& saved) {
        if (then) then(saved);
        LetGo(core, users);
      });
  for (UserId id : users)
    if (const User* user = core.Find(id)) core.saves.holds.Hold(id, user->out.size(), number);
}

void SaveGame(ServerCore& core, LiveGame& game, StoreWriter::Write write) {
  QueueGameWrite(core, game, std::move(write), {}, false);
}

void SaveGameEnd(ServerCore& core, LiveGame& game, StoreWriter::Write write,
                 StoreWriter::Then then) {
  QueueGameWrite(core, game, std::move(write), std::move(then), true);
}

std::string SaveFailed(int number, const base::Error& error) {
  std::fprintf(stderr, "qsrv: database: game %d could not be saved: %s\n", number,
               error.message.c_str());
  return error.disk_full ? "This game could not be saved: the disk is full."
                         : "This game could not be saved: the database failed.";
}

void AddRecord(ServerCore& core, LiveGame& game) {
  if (game.record_id) return;
  RecordMoves(core, game);
}

void RecordMoves(ServerCore& core, LiveGame& game) {
  if (game.opponent == Opponent::kExhibition) return;
  // The number is given here, so that the moves can follow before the start is written; a
  // start that could not be written is made with the next move.
  if (!game.record_id) game.record_id = ++core.saves.last_record_id;
  SaveGame(core, game,
           [record = RecordOf(core, game)](Database& db) { return db.SaveLiveGame(record); });
}

}  // namespace qsrv
