/*
 * Runs one game: checks moves, charges clocks and decides when the game ends. Play and TakeBack
 * keep moves_, undo_ and history_ in step, with history_ one entry longer because it begins with
 * the starting position. Settle charges elapsed time to the side to move, so it has to run before
 * the turn, the hold or the result changes. Once result_ is set, moves and take-backs are refused
 * and the first result stands.
 */
#include "server/rules/game.h"

#include <algorithm>

namespace qsrv {

namespace {

// Only rooks, horses, cannons and pawns cross the river; without one neither king can be mated.
bool NoAttackersLeft(const Position& pos) {
  for (int row = 0; row < kRows; ++row)
    for (int file = 0; file < kFiles; ++file) {
      const Kind kind = KindOf(pos.At(file, row));
      if (kind == Kind::kRook || kind == Kind::kHorse || kind == Kind::kCannon ||
          kind == Kind::kPawn)
        return false;
    }
  return true;
}

}  // namespace

std::string ResultText(GameResult result) {
  if (result.winner == Winner::kDraw) {
    switch (result.reason) {
      case EndReason::kRepetition:
        return "Both draw by repetition.";
      case EndReason::kMoveLimit:
        return "Both draw: move limit.";
      case EndReason::kNoAttackers:
        return "Both draw: no attackers.";
      case EndReason::kAbandoned:
        return "Both draw: player left.";
      default:
        return "Both agree to a draw.";
    }
  }
  // From here there is a winner; reasons that normally mean a draw fall through to "adjudicated".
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
    case EndReason::kPerpetualChase:
      return wins + ": long chase.";
    case EndReason::kAbandoned:
      return wins + (red ? ": black left." : ": red left.");
    case EndReason::kAgreement:
    case EndReason::kRepetition:
    case EndReason::kMoveLimit:
    case EndReason::kNoAttackers:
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
  // The start counts as the first occurrence for repetition, with an empty move as none led to it.
  history_.push_back({pos_.Hash(), pos_.InCheck(), Move{}});
}

// Moves the start mark to now even while held, so held time is never charged later. With 60000 ms
// left, a start at 1000 and a call at 4000, 57000 remain.
void Game::Settle(int64_t now_ms) {
  if (result_) return;
  if (!held_) remaining_ms_[Index(ToMove())] -= now_ms - turn_start_ms_;
  turn_start_ms_ = now_ms;
}

void Game::Hold(int64_t now_ms) {
  // Settling first charges the time used up to the hold; Release settles while still held, which
  // drops the waiting time.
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
  // The flag is tested before legality, so even an illegal move ends the game if time has run out.
  if (result_ || CheckFlag(now_ms) || !pos_.IsLegal(m)) return false;
  const Side mover = ToMove();
  // Must come before Make, which passes the turn and would have the opponent charged.
  Settle(now_ms);
  held_ = false;
  int64_t& clock = remaining_ms_[Index(mover)];
  clock = std::min(clock + increment_ms_, kMaxClockMs);
  UndoInfo undo;
  pos_.Make(m, undo);
  moves_.push_back(m);
  undo_.push_back(undo);
  history_.push_back({pos_.Hash(), pos_.InCheck(), m});
  plies_without_capture_ = undo.captured == kEmpty ? plies_without_capture_ + 1 : 0;
  const auto same = [&](const SeenPosition& seen) { return seen.hash == pos_.Hash(); };
  // The order decides which ending is recorded: a mating move wins even if it also repeats the
  // position or reaches the move limit.
  if (!pos_.HasLegalMove()) {
    End(WinFor(mover, pos_.InCheck() ? EndReason::kCheckmate : EndReason::kStalemate), now_ms);
  } else if (undo.captured != kEmpty && NoAttackersLeft(pos_)) {
    // Takes precedence over repetition and the move limit.
    End({Winner::kDraw, EndReason::kNoAttackers}, now_ms);
  } else if (std::count_if(history_.begin(), history_.end(), same) >= 3) {
    // Judged over everything since the position first stood, both repetitions.
    const auto first = std::find_if(history_.begin(), history_.end(), same);
    const RepetitionVerdict verdict =
        JudgeRepetition(pos_, std::span(first, history_.end()), rules_.repetition);
    if (!verdict.loser)
      End({Winner::kDraw, EndReason::kRepetition}, now_ms);
    else
      End(WinFor(Other(*verdict.loser), verdict.offence == Offence::kCheck
                                            ? EndReason::kPerpetualCheck
                                            : EndReason::kPerpetualChase),
          now_ms);
  } else if (rules_.move_limit > 0 && plies_without_capture_ >= 2 * rules_.move_limit) {
    End({Winner::kDraw, EndReason::kMoveLimit}, now_ms);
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
  // The earlier count was lost if the undone move was a capture, so it is rebuilt by walking back
  // to the last capture.
  plies_without_capture_ = 0;
  for (auto it = undo_.rbegin(); it != undo_.rend() && it->captured == kEmpty; ++it)
    ++plies_without_capture_;
  return true;
}

void Game::End(GameResult result, int64_t now_ms) {
  if (result_) return;
  // Has to precede setting result_, as Settle does nothing once the game is over.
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
  // Subtracts the running time without storing it, so asking changes nothing.
  if (!result_ && !held_ && side == ToMove()) left -= now_ms - turn_start_ms_;
  return std::max<int64_t>(left, 0);
}

// Adding 999 before the division rounds up: 1 ms and 1000 ms both show 1, and 1001 ms shows 2.
int Game::RemainingSeconds(Side side, int64_t now_ms) const {
  // Rounded up, as clocks show it: 0 only once the flag has fallen.
  return static_cast<int>((RemainingMs(side, now_ms) + 999) / 1000);
}

int64_t Game::MsUntilFlag(int64_t now_ms) const {
  // A held clock cannot fall either. A quarter of the maximum leaves room to add a current time
  // without overflow.
  if (result_ || held_) return INT64_MAX / 4;
  return RemainingMs(ToMove(), now_ms);
}

}  // namespace qsrv
