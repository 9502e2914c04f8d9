// The repetition rule of xiangqi, for the referee of a game and the engine's search alike: a
// position that comes again is a draw, unless one side gave check with every one of its moves
// since the position stood before and the other side did not. Perpetual check is forbidden,
// and the side that gives it loses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "server/rules/position.h"

namespace qsrv {

// A position of a game as repetition sees it: its hash, and whether the side to move there is
// in check, that is whether the move that led there gave check.
struct SeenPosition {
  uint64_t hash = 0;
  bool in_check = false;
  bool operator==(const SeenPosition&) const = default;
};

// `since` runs from an earlier time the position stood to now (the same position, first and
// last), with `to_move` to move now. The side that checked with every move in between while
// the other did not, and so loses; none when the repetition is a draw (neither side, or both,
// checked all the way).
std::optional<Side> PerpetualChecker(std::span<const SeenPosition> since, Side to_move);

}  // namespace qsrv
