#include "server/adjourn.h"

#include <algorithm>

#include "base/text.h"
#include "server/game_record.h"
#include "server/server_games.h"
#include "server/text.h"

namespace qsrv {
namespace {

void StopSearch(ServerCore& core, LiveGame& game) {
  if (game.search_ticket) core.engine.Cancel(game.search_ticket);
  game.search_ticket = 0;
}

// To everyone in the game but one user.
void TellOthers(ServerCore& core, LiveGame& game, const User& except, std::string_view line) {
  for (UserId id : {game.red_user, game.black_user})
    if (User* user = core.Find(id); user && user != &except) Send(*user, line);
  for (UserId id : game.observers)
    if (User* user = core.Find(id); user && user != &except) Send(*user, line);
}

std::string OpponentOf(const GameRecord& record, std::string_view name) {
  return base::Lower(record.red) == base::Lower(name) ? record.black : record.red;
}

}  // namespace

void AwaitReturn(ServerCore& core, LiveGame& game, User& user) {
  const Side side = game.PlayerSide(user);
  const auto [red_ms, black_ms] = RecordClocks(core, game);
  (side == Side::kRed ? game.red_user : game.black_user) = 0;
  user.playing = 0;
  StopSearch(core, game);
  game.draw_offer.reset();
  // With both players gone there is nobody to wait with.
  if (core.options.reconnect_ms <= 0 || game.absence) {
    AdjournGame(core, game);
    return;
  }
  game.absence = Absence{.side = side,
                         .name = user.name,
                         .address = user.address,
                         .until_ms = core.now() + core.options.reconnect_ms,
                         .red_ms = red_ms,
                         .black_ms = black_ms};
  core.Broadcast(game, user.name + " has lost the connection; the game waits " +
                           std::to_string(core.options.reconnect_ms / 1000) +
                           " seconds for them to log in again.");
}

void ComeBack(ServerCore& core, LiveGame& game, User& user) {
  const Absence absence = *game.absence;
  game.absence.reset();
  (absence.side == Side::kRed ? game.red_user : game.black_user) = user.id;
  user.playing = game.number;
  // The clocks stood still while the player was away.
  game.play.SetClocks(absence.red_ms, absence.black_ms, core.now());
  SendGame(core, user, game, false);
  TellOthers(core, game, user, user.name + " is back.");
  EngineMoveIfDue(core, game);
}

void AdjournGame(ServerCore& core, LiveGame& game) {
  StopSearch(core, game);
  if (game.record_id) {
    const auto [red_ms, black_ms] = RecordClocks(core, game);
    NoteSaved(core, game, core.db.Adjourn(game.record_id, game.play.Moves(), red_ms, black_ms));
  }
  for (Side side : {Side::kRed, Side::kBlack})
    if (User* player = core.Find(game.UserOf(side)))
      Send(*player, "Your game with " + (side == Side::kRed ? game.header.black : game.header.red) +
                        " is adjourned; type \"resume\" to go on with it later.");
  for (UserId id : game.observers)
    if (User* observer = core.Find(id)) Send(*observer, ObserveRemovedLine(game.header));
  DropGame(core, game);
}

void AdjournOverdue(ServerCore& core, int64_t now_ms) {
  std::vector<int> due;
  for (auto& [number, game] : core.games)
    if (game->absence && now_ms >= game->absence->until_ms) due.push_back(number);
  for (int number : due) AdjournGame(core, *core.FindGame(number));
}

void AdjournAll(ServerCore& core) {
  std::vector<int> kept;
  for (auto& [number, game] : core.games)
    if (game->opponent != Opponent::kExhibition) kept.push_back(number);
  for (int number : kept) AdjournGame(core, *core.FindGame(number));
}

std::optional<int64_t> NextAdjournment(const ServerCore& core) {
  std::optional<int64_t> next;
  for (const auto& [number, game] : core.games)
    if (game->absence)
      next = std::min(next.value_or(game->absence->until_ms), game->absence->until_ms);
  return next;
}

ResumeRefusal ResumeGame(ServerCore& core, User& user, std::string_view opponent,
                         std::string& other) {
  std::vector<GameRecord> records = core.db.AdjournedGamesOf(user.name);
  if (!opponent.empty())
    std::erase_if(records, [&](const GameRecord& record) {
      return base::Lower(OpponentOf(record, user.name)) != base::Lower(opponent);
    });
  if (records.empty()) return ResumeRefusal::kNoGame;
  // The latest game whose other side is free; failing that, why the latest cannot go on.
  const auto free = std::find_if(records.begin(), records.end(), [&](const GameRecord& record) {
    if (record.engine_level) return true;
    const User* them = core.FindByName(OpponentOf(record, user.name));
    return them && !them->playing;
  });
  const GameRecord& record = free == records.end() ? records.front() : *free;
  other = OpponentOf(record, user.name);
  User* them = record.engine_level ? nullptr : core.FindByName(other);
  if (free == records.end())
    return them ? ResumeRefusal::kOpponentPlaying : ResumeRefusal::kOpponentAway;

  const auto number = NewGameNumber(core);
  if (!number) return ResumeRefusal::kNoNumber;
  const int64_t now = core.now();
  auto game = std::make_unique<LiveGame>(*number, record.base_ms, record.increment_ms, now);
  for (const Move move : record.moves)
    if (!game->play.Play(move, now)) return ResumeRefusal::kDamaged;
  if (game->play.Over()) return ResumeRefusal::kDamaged;
  game->play.SetClocks(record.red_ms, record.black_ms, now);
  game->record_id = record.id;
  game->header.red = record.red;
  game->header.black = record.black;
  const bool user_is_red = base::Lower(record.red) == base::Lower(user.name);
  User* red = user_is_red ? &user : them;
  User* black = user_is_red ? them : &user;
  if (record.engine_level) {
    game->opponent = Opponent::kEngine;
    game->engine_level = std::clamp(record.engine_level, 1, kEngineLevels);
    game->engine_side = record.engine_side;
  }
  const int engine_rating = kEngineRating[std::clamp(record.engine_level, 1, kEngineLevels) - 1];
  game->red_user = red ? red->id : 0;
  game->black_user = black ? black->id : 0;
  game->header.red_rating = red ? red->rating : engine_rating;
  game->header.black_rating = black ? black->rating : engine_rating;
  game->rated = red && black && red->registered && black->registered;
  // Should this fail, the next write says so to the players.
  (void)core.db.MakeLive(record.id);
  if (them) Send(*them, user.name + " resumes your adjourned game.");
  StartGame(core, std::move(game));
  return ResumeRefusal::kNone;
}

void TellAdjourned(ServerCore& core, User& user) {
  const size_t count = core.db.AdjournedGamesOf(user.name).size();
  if (count == 0) return;
  Send(user, count == 1
                 ? std::string("You have an adjourned game; type \"resume\" to go on with it.")
                 : "You have " + std::to_string(count) +
                       " adjourned games; type \"resume\" to go on with one.");
}

}  // namespace qsrv
