#include "server/rules/repetition.h"

#include <algorithm>
#include <vector>

#include "server/rules/chase.h"

namespace qsrv {
namespace {

// Whether each position's move was made by `side`: the last one by the side not to move now.
bool MovedBy(std::span<const SeenPosition> since, size_t index, Side side, Side to_move) {
  const size_t back = since.size() - 1 - index;
  return (back % 2 ? to_move : Other(to_move)) == side;
}

bool CheckedThroughout(std::span<const SeenPosition> since, Side side, Side to_move) {
  for (size_t i = 1; i < since.size(); ++i)
    if (MovedBy(since, i, side, to_move) && !since[i].in_check) return false;
  return true;
}

// Whether `side` chased one and the same piece with every one of its moves, that piece
// followed as its side moves it. positions[i] is the position before since[i + 1]'s move.
bool ChasedThroughout(const std::vector<Position>& positions, std::span<const SeenPosition> since,
                      Side side) {
  std::optional<std::vector<Square>> targets;
  for (size_t i = 1; i < since.size(); ++i) {
    const Position& before = positions[i - 1];
    const Move m = since[i].move;
    if (before.ToMove() != side) {
      if (targets) std::replace(targets->begin(), targets->end(), m.from, m.to);
      continue;
    }
    std::vector<Square> chased = ChasedBy(before, m);
    if (targets)
      std::erase_if(*targets, [&](Square sq) {
        return std::find(chased.begin(), chased.end(), sq) == chased.end();
      });
    else
      targets = std::move(chased);
    if (targets->empty()) return false;
  }
  return targets.has_value();
}

}  // namespace

std::optional<Side> PerpetualChecker(std::span<const SeenPosition> since, Side to_move) {
  const bool red = CheckedThroughout(since, Side::kRed, to_move);
  const bool black = CheckedThroughout(since, Side::kBlack, to_move);
  if (red == black) return std::nullopt;
  return red ? Side::kRed : Side::kBlack;
}

RepetitionVerdict JudgeRepetition(const Position& now, std::span<const SeenPosition> since,
                                  RepetitionRule rule) {
  const Side to_move = now.ToMove();
  Offence offence[2] = {Offence::kNone, Offence::kNone};
  for (const Side side : {Side::kRed, Side::kBlack})
    if (CheckedThroughout(since, side, to_move)) offence[Index(side)] = Offence::kCheck;
  // A side checking throughout loses unless both do, whatever the other side chased. Chases
  // are judged only where every move is known (a search from a bare position knows none).
  const bool moves_known =
      std::none_of(since.begin() + (since.empty() ? 0 : 1), since.end(),
                   [](const SeenPosition& seen) { return seen.move.IsNull(); });
  if (rule == RepetitionRule::kAsian && moves_known && offence[0] == Offence::kNone &&
      offence[1] == Offence::kNone) {
    // The positions on the way, found by taking the moves back: a position that comes again
    // has all its pieces, so none of the moves since took anything.
    std::vector<Position> positions(since.empty() ? 0 : since.size() - 1, now);
    Position pos = now;
    for (size_t i = since.size(); i-- > 1;) {
      pos.Unmake(since[i].move, UndoInfo{});
      positions[i - 1] = pos;
    }
    for (const Side side : {Side::kRed, Side::kBlack})
      if (ChasedThroughout(positions, since, side)) offence[Index(side)] = Offence::kChase;
  }
  const Offence red = offence[Index(Side::kRed)];
  const Offence black = offence[Index(Side::kBlack)];
  if (red == black) return {};
  return red > black ? RepetitionVerdict{Side::kRed, red} : RepetitionVerdict{Side::kBlack, black};
}

}  // namespace qsrv
