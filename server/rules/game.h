// One game as the server keeps it: the position and its move list, both clocks with the
// increment, the positions seen (for threefold repetition), the rules it is judged by (how
// repetitions are judged, the move limit) and how and whether it ended.
// Times are milliseconds of a clock the caller reads; nothing here reads the time itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/rules/position.h"
#include "server/rules/repetition.h"

namespace qsrv {

// Who won a game, or that it was drawn.
enum class Winner { kRed, kBlack, kDraw };
// Why a game ended; the result text names it.
enum class EndReason {
  kCheckmate,
  kStalemate,
  kResignation,
  kTime,
  kAgreement,
  kRepetition,
  kPerpetualCheck,  // the loser gave check with every move of a repetition
  kPerpetualChase,  // the loser chased one piece with every move of a repetition
  kForfeit,
  kMoveLimit,    // each side made the limit's moves without a capture
  kNoAttackers,  // neither side has a piece that could cross the river to mate
  kAbandoned,    // a player's line dropped for good and the other claimed the game
};

// How a game ended: who won, and why.
struct GameResult {
  Winner winner = Winner::kDraw;
  EndReason reason = EndReason::kAgreement;
  bool operator==(const GameResult&) const = default;
};

// The words after the players' names: "Red wins by checkmate.", "Both agree to a draw."
// Each starts with "Red", "Black" or "Both", as the client reads a result, and fits the
// room the client's game line leaves it (kClientResultLength).
std::string ResultText(GameResult result);

// The client counts a clock in a 16-bit number of seconds; no clock holds more.
constexpr int64_t kMaxClockMs = 32'767'000;
constexpr int kMaxMinutes = 540;  // the longest base time offered, within that
GameResult WinFor(Side side, EndReason reason);

// The rules a game is judged by beyond the moves themselves.
struct GameRules {
  RepetitionRule repetition = RepetitionRule::kAsian;
  // A draw once each side has made this many moves in a row without a capture; 0 for none.
  int move_limit = 0;
};
// What a club plays by unless it says otherwise: the Asian rules and 60 moves a side.
constexpr GameRules kDefaultRules{RepetitionRule::kAsian, 60};
constexpr int kMaxMoveLimit = 1000;

// A game from its start to its end, moves checked against the rules and clocks charged.
class Game {
 public:
  Game(int64_t base_ms, int64_t increment_ms, int64_t now_ms,
       const Position& start = Position::Initial());

  const Position& Pos() const { return pos_; }
  Side ToMove() const { return pos_.ToMove(); }
  const std::vector<Move>& Moves() const { return moves_; }
  // Every position so far, the start first and the current one last.
  const std::vector<SeenPosition>& History() const { return history_; }
  int64_t IncrementMs() const { return increment_ms_; }
  const std::optional<GameResult>& Result() const { return result_; }
  bool Over() const { return result_.has_value(); }

  // From now on (a game taken up again is replayed first, then given its rules: its moves
  // were judged when they were made). A game has no move limit until given one.
  void SetRules(GameRules rules) { rules_ = rules; }
  const GameRules& Rules() const { return rules_; }
  // The moves since the last capture (or the start), both sides' together.
  int PliesWithoutCapture() const { return plies_without_capture_; }

  // A legal move by the side to move: charges its clock, adds the increment (up to the
  // largest clock), then ends the game when the opponent has no move, when neither side has
  // a piece left to mate with, when the position has come for the third time (lost by a side
  // whose moves were worse by the repetition rule, else drawn) or when the move limit is
  // reached.
  // Returns false, changing nothing, for an illegal move; a move after the mover's flag has
  // fallen ends the game on time instead (and returns false).
  bool Play(Move m, int64_t now_ms);
  // Takes back the last move; the clocks keep what they have used.
  bool TakeBack(int64_t now_ms);
  void End(GameResult result, int64_t now_ms);
  // Stops the clock of the side to move until Release (or the next move, take-back or end):
  // the engine's clock runs only while its search runs, not while the search waits its turn.
  void Hold(int64_t now_ms);
  void Release(int64_t now_ms);
  bool Held() const { return held_; }
  // Both clocks as they stood, the running one counting from now: a game taken up again.
  void SetClocks(int64_t red_ms, int64_t black_ms, int64_t now_ms);
  // Ends the game on time when the running clock has run out; true when it did.
  bool CheckFlag(int64_t now_ms);

  int64_t RemainingMs(Side side, int64_t now_ms) const;
  int RemainingSeconds(Side side, int64_t now_ms) const;  // whole seconds, rounded up
  // How long until the running clock falls; a large figure once the game is over.
  int64_t MsUntilFlag(int64_t now_ms) const;

 private:
  void Settle(int64_t now_ms);

  Position pos_ = Position::Initial();
  std::vector<Move> moves_;
  std::vector<UndoInfo> undo_;
  std::vector<SeenPosition> history_;
  GameRules rules_;
  int plies_without_capture_ = 0;
  int64_t remaining_ms_[2];
  int64_t increment_ms_;
  int64_t turn_start_ms_;
  bool held_ = false;
  std::optional<GameResult> result_;
};

}  // namespace qsrv
