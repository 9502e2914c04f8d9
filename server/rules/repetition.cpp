#include "server/rules/repetition.h"

namespace qsrv {

std::optional<Side> PerpetualChecker(std::span<const SeenPosition> since, Side to_move) {
  bool checked_throughout[2] = {true, true};
  // The position `back` places before the last was reached by a move of the side to move
  // now when `back` is odd, of the other side when it is even.
  for (size_t back = 0; back + 1 < since.size(); ++back) {
    const Side mover = back % 2 ? to_move : Other(to_move);
    if (!since[since.size() - 1 - back].in_check) checked_throughout[Index(mover)] = false;
  }
  const bool red = checked_throughout[Index(Side::kRed)];
  const bool black = checked_throughout[Index(Side::kBlack)];
  if (red == black) return std::nullopt;
  return red ? Side::kRed : Side::kBlack;
}

}  // namespace qsrv
