// The server's games: starting them, moves from users, the engine and the exhibitions,
// endings, and saving finished games among the stored ones.
#include <algorithm>

#include "server/notation.h"
#include "server/search.h"
#include "server/server.h"
#include "server/server_state.h"
#include "server/text.h"

namespace qsrv {
namespace {

// An exhibition that runs out of recorded moves ends the way its position says: the side
// clearly behind resigns, otherwise the players agree to a draw.
constexpr int kResignMargin = 150;

}  // namespace

std::optional<int> Server::NewGameNumber() {
  // The client leaves room for three digits before it writes a game's result.
  constexpr int kLastNumber = 999;
  for (int tries = 0; tries < kLastNumber; ++tries) {
    const int number = next_game_;
    next_game_ = next_game_ % kLastNumber + 1;
    if (!FindGame(number)) return number;
  }
  return std::nullopt;
}

Server::LiveGame& Server::StartGame(std::unique_ptr<LiveGame> owned) {
  LiveGame& g = *owned;
  games_.emplace(g.number, std::move(owned));
  for (UserId id : {g.red_user, g.black_user}) {
    User* u = Find(id);
    if (!u) continue;
    // A player watches nothing else: the client shows one game at a time.
    StopObserving(*u);
    u->playing = g.number;
    std::erase_if(challenges_, [id](const Challenge& c) { return c.from == id || c.to == id; });
    Send(*u, CreatedLine(g.header, StateOf(g)));
  }
  if (g.EngineToMove()) StartSearch(g);
  return g;
}

void Server::StartExhibition() {
  if (stored_.empty()) return;
  // Only the collected games, not those played here, which may be very short.
  size_t index = next_exhibition_ % stored_.size();
  for (size_t tries = 0; tries < stored_.size() && !stored_[index].result.empty(); ++tries)
    index = (index + 1) % stored_.size();
  next_exhibition_ = index + 1;
  const StoredGame& s = stored_[index];
  const auto number = NewGameNumber();
  if (!number) return;
  const int64_t now = now_();
  auto g = std::make_unique<LiveGame>(*number, options_.base_ms, options_.increment_ms, now);
  g->opponent = Opponent::kExhibition;
  g->stored_index = index;
  g->header.red = OneWordName(s.red, kClientNameLength);
  g->header.black = OneWordName(s.black, kClientNameLength);
  g->next_move_ms = now + options_.exhibition_move_ms;
  StartGame(std::move(g));
}

void Server::PlayExhibitions(int64_t now) {
  std::vector<int> due;
  for (auto& [number, g] : games_)
    if (g->opponent == Opponent::kExhibition && now >= g->next_move_ms) due.push_back(number);
  for (int number : due) {
    LiveGame& g = *FindGame(number);
    const std::vector<Move>& record = stored_[g.stored_index].moves;
    const size_t ply = g.game.Moves().size();
    if (ply < record.size()) {
      // Pauses of two thirds to four thirds of the average, so the moves do not tick.
      g.next_move_ms = now + options_.exhibition_move_ms * static_cast<int64_t>(2 + ply % 3) / 3;
      ApplyMove(g, record[ply]);
      continue;
    }
    const int score = QuiescentScore(g.game.Pos());
    const Side to_move = g.game.ToMove();
    if (score > kResignMargin)
      g.game.End(WinFor(to_move, EndReason::kResignation), now);
    else if (score < -kResignMargin)
      g.game.End(WinFor(Other(to_move), EndReason::kResignation), now);
    else
      g.game.End({Winner::kDraw, EndReason::kAgreement}, now);
    FinishGame(g);
  }
}

void Server::ApplyMove(LiveGame& g, Move m) {
  const int64_t now = now_();
  if (!g.game.Play(m, now)) {
    if (g.game.Over()) FinishGame(g);  // the mover's flag had fallen
    return;
  }
  g.draw_offer.reset();
  Broadcast(g, MoveLine(g.header, static_cast<int>(g.game.Moves().size()), MoveText(m),
                        g.game.RemainingSeconds(Side::kRed, now),
                        g.game.RemainingSeconds(Side::kBlack, now)));
  if (g.game.Over()) {
    FinishGame(g);
  } else if (g.EngineToMove()) {
    StartSearch(g);
  }
}

void Server::StartSearch(LiveGame& g) {
  const int64_t now = now_();
  const int64_t left = g.game.RemainingMs(g.engine_side, now);
  // Never let the engine's own clock fall: at most a twentieth of what is left.
  const int64_t budget =
      std::max<int64_t>(20, std::min(kEngineTimeMs[g.engine_level - 1], left / 20));
  g.search_ticket = next_ticket_++;
  engine_.Start(g.search_ticket, g.game.Pos(), g.game.History(), budget);
}

void Server::TakeEngineResults() {
  for (const EngineResult& r : engine_.TakeResults()) {
    const auto it = std::find_if(games_.begin(), games_.end(), [&](const auto& entry) {
      return entry.second->search_ticket == r.ticket;
    });
    if (it == games_.end()) continue;
    LiveGame& g = *it->second;
    g.search_ticket = 0;
    if (g.EngineToMove() && !r.move.IsNull()) ApplyMove(g, r.move);
  }
}

void Server::FinishGame(LiveGame& g) {
  if (g.search_ticket) engine_.Cancel(g.search_ticket);
  g.search_ticket = 0;
  const GameResult result = g.game.Result().value_or(GameResult{});
  Broadcast(g, ResultLine(g.header, ResultText(result)));
  const bool exhibition = g.opponent == Opponent::kExhibition;
  if (!exhibition) {
    stored_.push_back({"qsrv game " + std::to_string(g.number), g.header.red, g.header.black,
                       g.game.Moves(), ResultText(result)});
    Broadcast(g, kSavedLine);
  }
  for (UserId id : {g.red_user, g.black_user})
    if (User* u = Find(id)) u->playing = 0;
  for (UserId id : g.observers)
    if (User* u = Find(id)) u->observing = 0;
  games_.erase(g.number);
  if (exhibition) StartExhibition();
}

}  // namespace qsrv
