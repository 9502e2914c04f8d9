/*
 * Adds up each piece's value and place bonus, plus for red and minus for black, then turns the
 * sign to suit the side to move.
 */
#include "server/engine/evaluate.h"

#include <cstdlib>

namespace qsrv {
namespace {

// Bonus for a piece of the given kind on (file, row), rows counted from its own side.
int PlaceBonus(Kind kind, int file, int row) {
  const int centre = 4 - std::abs(file - 4);
  switch (kind) {
    case Kind::kPawn:
      if (row < 5) return 0;
      if (row == 9) return 20;
      // The rise stops at row 7: a pawn there on file 4 gets 40 + 16 + 12 = 68.
      return 40 + 8 * std::min(row - 5, 2) + (file >= 3 && file <= 5 ? 12 : 0);
    case Kind::kHorse:
      return 5 * centre + (row >= 3 && row <= 7 ? 12 : 0) - (row == 0 ? 10 : 0) -
             (file == 0 || file == 8 ? 10 : 0);
    case Kind::kCannon:
      return (file == 4 ? 14 : 0) + (row <= 2 ? 4 : 0);
    case Kind::kRook:
      return (row >= 5 ? 12 : 0) + (file == 3 || file == 5 ? 6 : 0) + centre;
    case Kind::kKing:
      return -6 * (row + std::abs(file - 4));
    default:
      return 0;
  }
}

}  // namespace

int Evaluate(const Position& pos) {
  int score = 0;  // red's point of view
  for (int row = 0; row < kRows; ++row) {
    for (int file = 0; file < kFiles; ++file) {
      const Piece p = pos.At(file, row);
      if (!IsPiece(p)) continue;
      const Kind kind = KindOf(p);
      const bool red = SideOf(p) == Side::kRed;
      // Black's squares are turned half round: its piece on file 2, row 3 counts as on file 6, row
      // 6.
      const int value = kPieceValue[static_cast<int>(kind)] +
                        PlaceBonus(kind, red ? file : 8 - file, red ? row : 9 - row);
      score += red ? value : -value;
    }
  }
  // The search negates scores from ply to ply, so this must be the mover's view.
  return pos.ToMove() == Side::kRed ? score : -score;
}

}  // namespace qsrv
