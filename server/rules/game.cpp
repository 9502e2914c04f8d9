#include "server/rules/game.h"

#include <algorithm>

namespace qsrv {

std::string ResultText(GameResult result) {
  if (result.winner == Winner::kDraw)
    return result.reason == EndReason::kRepetition ? "Both draw by repetition."
                                                   : "Both agree to a draw.";
  const bool red = result.winner == Winner::kRed;
  const std::string wins = red ? "Red wins" : "Black wins";
  switch (result.reason) {
    case EndReason::kCheckmate:
      return wins + " by checkmate.";
    case EndReason::kStalemate:
      return wins + " by stalemate.";
    case EndReason::kResignation:
      return wins + (red ? ": black resigns." : ": red resigns.");
    case EndReason::kTime:
      return wins + " on time.";
    case EndReason::kForfeit:
      return wins + " by forfeit.";
    case EndReason::kPerpetualCheck:
      // The xiangqi name for it, as "perpetual check" does not fit beside the game number.
      return wins + ": long check.";
    case EndReason::kAgreement:
    case EndReason::kRepetition:
      break;
  }
  return wins + ": adjudicated.";
}

GameResult WinFor(Side side, EndReason reason) {
  return {side == Side::kRed ? Winner::kRed : Winner::kBlack, reason};
}

Game::Game(int64_t base_ms, int64_t increment_ms, int64_t now_ms, const Position& start)
    : pos_(start),
      remaining_ms_{std::min(base_ms, kMaxClockMs), std::min(base_ms, kMaxClockMs)},
      increment_ms_(increment_ms),
      turn_start_ms_(now_ms) {
  history_.push_back({pos_.Hash(), pos_.InCheck()});
}

void Game::Settle(int64_t now_ms) {
  if (result_) return;
  if (!held_) remaining_ms_[Index(ToMove())] -= now_ms - turn_start_ms_;
  turn_start_ms_ = now_ms;
}

void Game::Hold(int64_t now_ms) {
  Settle(now_ms);
  held_ = true;
}

void Game::Release(int64_t now_ms) {
  Settle(now_ms);
  held_ = false;
}

void Game::SetClocks(int64_t red_ms, int64_t black_ms, int64_t now_ms) {
  remaining_ms_[Index(Side::kRed)] = std::min(red_ms, kMaxClockMs);
  remaining_ms_[Index(Side::kBlack)] = std::min(black_ms, kMaxClockMs);
  turn_start_ms_ = now_ms;
}

bool Game::Play(Move m, int64_t now_ms) {
  if (result_ || CheckFlag(now_ms) || !pos_.IsLegal(m)) return false;
  const Side mover = ToMove();
  Settle(now_ms);
  held_ = false;
  int64_t& clock = remaining_ms_[Index(mover)];
  clock = std::min(clock + increment_ms_, kMaxClockMs);
  UndoInfo undo;
  pos_.Make(m, undo);
  moves_.push_back(m);
  undo_.push_back(undo);
  history_.push_back({pos_.Hash(), pos_.InCheck()});
  if (!pos_.HasLegalMove()) {
    End(WinFor(mover, pos_.InCheck() ? EndReason::kCheckmate : EndReason::kStalemate), now_ms);
  } else if (std::count(history_.begin(), history_.end(), history_.back()) >= 3) {
    // Judged over everything since the position first stood, both repetitions.
    const auto first = std::find(history_.begin(), history_.end(), history_.back());
    const auto checker = PerpetualChecker(std::span(first, history_.end()), ToMove());
    End(checker ? WinFor(Other(*checker), EndReason::kPerpetualCheck)
                : GameResult{Winner::kDraw, EndReason::kRepetition},
        now_ms);
  }
  return true;
}

bool Game::TakeBack(int64_t now_ms) {
  if (result_ || moves_.empty()) return false;
  Settle(now_ms);
  held_ = false;
  pos_.Unmake(moves_.back(), undo_.back());
  moves_.pop_back();
  undo_.pop_back();
  history_.pop_back();
  return true;
}

void Game::End(GameResult result, int64_t now_ms) {
  if (result_) return;
  Settle(now_ms);
  result_ = result;
}

bool Game::CheckFlag(int64_t now_ms) {
  if (result_ || RemainingMs(ToMove(), now_ms) > 0) return false;
  End(WinFor(Other(ToMove()), EndReason::kTime), now_ms);
  return true;
}

int64_t Game::RemainingMs(Side side, int64_t now_ms) const {
  int64_t left = remaining_ms_[Index(side)];
  if (!result_ && !held_ && side == ToMove()) left -= now_ms - turn_start_ms_;
  return std::max<int64_t>(left, 0);
}

int Game::RemainingSeconds(Side side, int64_t now_ms) const {
  // Rounded up, as clocks show it: 0 only once the flag has fallen.
  return static_cast<int>((RemainingMs(side, now_ms) + 999) / 1000);
}

int64_t Game::MsUntilFlag(int64_t now_ms) const {
  if (result_ || held_) return INT64_MAX / 4;
  return RemainingMs(ToMove(), now_ms);
}

}  // namespace qsrv
