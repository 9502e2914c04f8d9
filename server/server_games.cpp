#include "server/server_games.h"

#include <algorithm>
#include <cassert>

#include "server/analysis_commands.h"
#include "server/club_games.h"
#include "server/engine/search.h"
#include "server/game_record.h"
#include "server/rules/notation.h"
#include "server/shown_game.h"
#include "server/store/rating.h"
#include "server/text.h"

namespace qsrv {
namespace {

// An exhibition that runs out of recorded moves ends the way its position says: the side
// clearly behind resigns, otherwise the players agree to a draw.
constexpr int kResignMargin = 150;

void StartSearch(ServerCore& core, LiveGame& game) {
  assert(game.engine_level >= 1 && game.engine_level <= kEngineLevels);
  const int64_t now = core.now();
  const int64_t left = game.play.RemainingMs(game.engine_side, now);
  // Never let the engine's own clock fall: at most a twentieth of what is left.
  const int64_t budget =
      std::max<int64_t>(20, std::min(kEngineTimeMs[game.engine_level - 1], left / 20));
  game.search_ticket = core.next_ticket++;
  // Whose search it is, for the engine's turns: the player's.
  const User* player = core.Find(game.UserOf(Other(game.engine_side)));
  core.engine.Start(game.search_ticket,
                    {game.play.Pos(), game.play.History(), game.play.Moves(), budget,
                     !game.outside_engine_failed, player ? player->address : std::string(),
                     player ? player->id : 0, game.play.Rules().repetition, false, left});
  // The engine's clock waits with the search, and runs from when it starts.
  game.play.Hold(now);
}

// Null when the game has ended or its search was given up, which is how late results get dropped.
// Ticket 0 must not be looked up, since a game without a search carries it.
LiveGame* GameSearching(ServerCore& core, uint64_t ticket) {
  const auto it = std::find_if(core.games.begin(), core.games.end(), [&](const auto& entry) {
    return entry.second->search_ticket == ticket;
  });
  return it == core.games.end() ? nullptr : it->second.get();
}

}  // namespace

std::optional<int> NewGameNumber(ServerCore& core) {
  // The client leaves room for three digits before it writes a game's result.
  constexpr int kLastNumber = 999;
  // Each number is tried at most once, starting after the last one given, so a number just freed
  // is not reused at once. From 998 the next is 999, and from 999 it is 999 % 999 + 1 = 1.
  for (int tries = 0; tries < kLastNumber; ++tries) {
    const int number = core.next_game;
    core.next_game = core.next_game % kLastNumber + 1;
    if (!core.FindGame(number)) return number;
  }
  return std::nullopt;
}

LiveGame& StartGame(ServerCore& core, std::unique_ptr<LiveGame> owned) {
  LiveGame& game = *owned;
  // After a game taken up again is replayed: its moves were judged when they were made.
  game.play.SetRules(core.options.rules);
  core.games.emplace(game.number, std::move(owned));
  for (UserId id : {game.red_user, game.black_user}) {
    User* user = core.Find(id);
    if (!user) continue;
    // A player watches nothing else: the client shows one game at a time.
    StopObserving(core, *user);
    user->playing = game.number;
    std::erase_if(core.challenges, [id](const Challenge& c) { return c.from == id || c.to == id; });
    SendGame(core, *user, game, false);
  }
  AddRecord(core, game);
  PlayersEngaged(core, game);
  EngineMoveIfDue(core, game);
  return game;
}

void StartExhibition(ServerCore& core) {
  // Only the collected games, not those played here, which may be very short (and are
  // dropped as newer ones come).
  if (core.collected == 0) return;
  // Goes round the collected games: with three of them the indexes run 0, 1, 2, 0. They must keep
  // their places at the front of core.stored, because a running exhibition finds its moves by
  // index.
  const size_t index = core.next_exhibition % core.collected;
  core.next_exhibition = index + 1;
  const StoredGame& stored = core.stored[index];
  const auto number = NewGameNumber(core);
  if (!number) return;
  const int64_t now = core.now();
  auto game =
      std::make_unique<LiveGame>(*number, core.options.base_ms, core.options.increment_ms, now);
  game->opponent = Opponent::kExhibition;
  game->stored_index = index;
  game->header.red = OneWordName(stored.red, kClientNameLength);
  game->header.black = OneWordName(stored.black, kClientNameLength);
  game->next_move_ms = now + core.options.exhibition_move_ms;
  StartGame(core, std::move(game));
}

void PlayExhibitions(ServerCore& core, int64_t now_ms) {
  // Collected first, because playing a move may end a game and start another, changing the map.
  std::vector<int> due;
  for (auto& [number, game] : core.games)
    if (game->opponent == Opponent::kExhibition && now_ms >= game->next_move_ms)
      due.push_back(number);
  for (int number : due) {
    LiveGame& game = *core.FindGame(number);
    const std::vector<Move>& record = core.stored[game.stored_index].moves;
    // The count of moves played is also the index of the next recorded one.
    const size_t ply = game.play.Moves().size();
    if (ply < record.size()) {
      // Pauses of two thirds to four thirds of the average, so the moves do not tick.
      game.next_move_ms =
          now_ms + core.options.exhibition_move_ms * static_cast<int64_t>(2 + ply % 3) / 3;
      // The next time is set before this call, because the move may end the game and free it.
      ApplyMove(core, game, record[ply]);
      continue;
    }
    // The score is the side to move's. If Red is to move, 200 means Black resigns, -200 means Red
    // resigns, and exactly 150 is still a draw.
    const int score = QuiescentScore(game.play.Pos());
    const Side to_move = game.play.ToMove();
    if (score > kResignMargin)
      game.play.End(WinFor(to_move, EndReason::kResignation), now_ms);
    else if (score < -kResignMargin)
      game.play.End(WinFor(Other(to_move), EndReason::kResignation), now_ms);
    else
      game.play.End({Winner::kDraw, EndReason::kAgreement}, now_ms);
    FinishGame(core, game);
  }
}

void ApplyMove(ServerCore& core, LiveGame& game, Move move) {
  const int64_t now = core.now();
  if (!game.play.Play(move, now)) {
    if (game.play.Over()) FinishGame(core, game);  // the mover's flag had fallen
    return;
  }
  game.draw_offer.reset();
  MarkClocks(core, game);
  core.Broadcast(game, MoveLine(game.header, static_cast<int>(game.play.Moves().size()),
                                MoveText(move), game.play.RemainingSeconds(Side::kRed, now),
                                game.play.RemainingSeconds(Side::kBlack, now)));
  if (game.play.Over()) {
    FinishGame(core, game);
    return;
  }
  RecordMoves(core, game);
  EngineMoveIfDue(core, game);
}

void EngineMoveIfDue(ServerCore& core, LiveGame& game) {
  // The ticket test keeps a second search from starting for the same turn, and a game waiting for
  // an absent player gets none.
  if (game.EngineToMove() && !game.absence && !game.search_ticket) StartSearch(core, game);
}

void TakeEngineResults(ServerCore& core) {
  for (const uint64_t ticket : core.engine.TakeStarted())
    if (LiveGame* game = GameSearching(core, ticket)) game->play.Release(core.now());
  for (const EngineResult& result : core.engine.TakeResults()) {
    LiveGame* found = GameSearching(core, result.ticket);
    if (!found) {
      TakeAnalysisResult(core, result);
      continue;
    }
    LiveGame& game = *found;
    game.search_ticket = 0;
    User* player = core.Find(game.UserOf(Other(game.engine_side)));
    if (!result.outside_failure.empty() && !game.outside_engine_failed) {
      game.outside_engine_failed = true;
      if (player)
        Send(*player, "The engine \"" + core.engine.OutsideEngineName() + "\" " +
                          result.outside_failure + "; the built-in engine plays on.");
    }
    if (!result.engine_name.empty() && !game.engine_named) {
      game.engine_named = true;
      if (player)
        Send(*player, "Engine" + std::to_string(game.engine_level) + " here is " +
                          result.engine_name + ", an outside engine.");
    }
    if (game.EngineToMove() && !result.move.IsNull()) ApplyMove(core, game, result.move);
  }
}

void FinishGame(ServerCore& core, LiveGame& game) {
  if (game.search_ticket) core.engine.Cancel(game.search_ticket);
  game.search_ticket = 0;
  const GameResult result = game.play.Result().value_or(GameResult{});
  BroadcastResult(core, game, ResultText(result));
  if (game.record_id) {
    std::vector<UserId> audience;
    for (const User* user : core.Audience(game)) audience.push_back(user->id);
    auto [write, then] = FinishWrite(
        core, RecordOf(core, game), game.header.number, game.rated, result,
        [&core, audience, kept = !game.play.Moves().empty()](const base::Status& saved) {
          if (!saved || !kept) return;
          for (UserId id : audience)
            if (User* user = core.Find(id)) Send(*user, kSavedLine);
        });
    SaveGameEnd(core, game, std::move(write), std::move(then));
  }
  const bool exhibition = game.opponent == Opponent::kExhibition;
  DropGame(core, game);
  if (exhibition) StartExhibition(core);
}

void BroadcastResult(ServerCore& core, LiveGame& game, std::string_view result_text) {
  const std::string line = ResultLine(game.header, result_text);
  for (User* user : core.Audience(game)) {
    Send(*user, line);
    ShowsResult(*user);
  }
}

std::pair<StoreWriter::Write, StoreWriter::Then> FinishWrite(ServerCore& core, GameRecord record,
                                                             int number, bool rated,
                                                             GameResult result,
                                                             StoreWriter::Then then) {
  // Made on the writer's thread, read on this one once the write is done.
  auto ratings = std::make_shared<std::vector<RatingChange>>();
  StoreWriter::Write write = [record = std::move(record), number, rated, result,
                              ratings](Database& db) -> base::Status {
    // A game without moves is nothing to look at, and is forgotten.
    auto finished = db.FinishRecord(record, "qsrv game " + std::to_string(number),
                                    ResultText(result), rated, result.winner);
    if (!finished) return finished.Failure();
    *ratings = std::move(*finished);
    return {};
  };
  StoreWriter::Then done = [&core, ratings, then = std::move(then)](const base::Status& saved) {
    // Ratings move only with a result that was kept.
    if (saved)
      for (const RatingChange& change : *ratings)
        if (User* player = core.FindByName(change.name)) {
          player->rating = change.rating;
          ++player->rated_games;
        }
    if (then) then(saved);
  };
  return {std::move(write), std::move(done)};
}

void DropGame(ServerCore& core, LiveGame& game) {
  for (UserId id : {game.red_user, game.black_user})
    if (User* user = core.Find(id)) {
      user->playing = 0;
      // Its idle time counts from here.
      user->active_ms = core.now();
    }
  for (UserId id : game.observers)
    if (User* user = core.Find(id)) user->observing = 0;
  core.games.erase(game.number);
}

GameState StateOf(const ServerCore& core, const LiveGame& game) {
  // One reading of the time serves both clocks, so they belong to the same moment.
  const int64_t now = core.now();
  GameState state;
  state.moves = static_cast<int>(game.play.Moves().size());
  if (!game.play.Moves().empty()) state.last_move = MoveText(game.play.Moves().back());
  state.red_seconds = game.play.RemainingSeconds(Side::kRed, now);
  state.black_seconds = game.play.RemainingSeconds(Side::kBlack, now);
  state.increment_seconds = static_cast<int>(game.play.IncrementMs() / 1000);
  return state;
}

void StopObserving(ServerCore& core, User& user) {
  LiveGame* game = core.FindGame(user.observing);
  user.observing = 0;
  if (!game) return;
  std::erase(game->observers, user.id);
  Send(user, ObserveRemovedLine(game->header));
  ShowsRemoved(user, game->number);
}

void SendGame(ServerCore& core, User& user, LiveGame& game, bool as_observer) {
  const GameState state = StateOf(core, game);
  Send(user, as_observer ? ObserveAddedLine(game.header, state) : CreatedLine(game.header, state));
  ShowsGame(user, game.number);
  const auto& moves = game.play.Moves();
  for (size_t i = 0; i < moves.size(); ++i)
    Send(user, ReplayLine(static_cast<int>(i + 1), MoveText(moves[i])));
  // The clocks the lines carry stand until the player who is away comes back.
  if (game.absence)
    Send(user, ClocksLine(game.header, true, state.red_seconds, state.black_seconds));
}

}  // namespace qsrv
