// The repetition rule of xiangqi, for the referee of a game and the engine's search alike: a
// position that comes again is a draw, unless one side's moves since it stood before were
// worse than the other's. Perpetual check (a check with every move) is worse than perpetual
// chase (every move chasing the same piece anew), which is worse than anything else; the
// side whose moves were worse loses. Clubs that judge perpetual check alone may ask for that.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "server/rules/position.h"

namespace qsrv {

// A position of a game as repetition sees it: its hash, whether the side to move there is
// in check (whether the move that led there gave check), and that move (null for the first).
struct SeenPosition {
  uint64_t hash = 0;
  bool in_check = false;
  Move move;
};

// How repetitions are judged: by check and chase (the Asian rules), or by check alone.
enum class RepetitionRule { kAsian, kCheck };

// What one side did with every one of its moves since the position stood before, from the
// least bad to the worst.
enum class Offence { kNone, kChase, kCheck };

// A repetition judged: the side that loses and for what, or no loser for a draw.
struct RepetitionVerdict {
  std::optional<Side> loser;
  Offence offence = Offence::kNone;
  bool operator==(const RepetitionVerdict&) const = default;
};

// `since` runs from an earlier time the position stood to now (the same position, first and
// last), with `to_move` to move now. The side that checked with every move in between while
// the other did not, and so loses; none when neither side, or both, checked all the way.
std::optional<Side> PerpetualChecker(std::span<const SeenPosition> since, Side to_move);

// The repetition in `now`, `since` as above with the moves that led to each position.
RepetitionVerdict JudgeRepetition(const Position& now, std::span<const SeenPosition> since,
                                  RepetitionRule rule);

}  // namespace qsrv
