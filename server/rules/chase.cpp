/*
 * Works out which enemy pieces a side is chasing, for judging repetitions. Chases runs Attacks on
 * each enemy piece except the king and keeps the captures that IsChase accepts; ChasedBy compares
 * those lists before and after a move. The work is done on copies, so the caller's position keeps
 * its side to move.
 */
#include "server/rules/chase.h"

#include <algorithm>

namespace qsrv {
namespace {

// The position with `side` to move.
Position WithToMove(const Position& pos, Side side) {
  Position copy = pos;
  if (copy.ToMove() != side) copy.PassTurn();
  return copy;
}

// Needs the mover's side to be on turn, and puts the position back before returning.
bool LeavesKingSafe(Position& pos, Move m) {
  const Side mover = pos.ToMove();
  UndoInfo undo;
  pos.Make(m, undo);
  const bool safe = !pos.InCheck(mover);
  pos.Unmake(m, undo);
  return safe;
}

bool ChasingKinds(Kind attacker, Kind target, Side target_side, Square target_sq) {
  if (attacker == Kind::kKing || attacker == Kind::kPawn || target == Kind::kKing ||
      attacker == target)
    return false;
  // A pawn still in its own half: its own half is the half its king stands in.
  if (target == Kind::kPawn) {
    const bool red_half = RowOf(target_sq) <= 4;
    // True only for a pawn across the river: a black pawn on row 3 stands in red's half, so it can
    // be chased.
    return red_half != (target_side == Side::kRed);
  }
  return true;
}

}  // namespace

void Attacks(const Position& pos, Square target, MoveList& out) {
  out.Clear();
  const Piece victim = pos.At(target);
  if (!IsPiece(victim)) return;
  Position board = WithToMove(pos, Other(SideOf(victim)));
  MoveList reaching;
  board.MovesTo(target, board.ToMove(), reaching);
  for (Move m : reaching)
    if (LeavesKingSafe(board, m)) out.Add(m);
}

bool Protected(const Position& pos, Move capture) {
  // Read before the capture is made, since afterwards that point holds the attacker.
  const Side defender = SideOf(pos.At(capture.to));
  Position board = WithToMove(pos, Other(defender));
  UndoInfo undo;
  board.Make(capture, undo);
  MoveList reaching;
  board.MovesTo(capture.to, defender, reaching);
  return std::any_of(reaching.begin(), reaching.end(),
                     [&](Move m) { return LeavesKingSafe(board, m); });
}

bool IsChase(const Position& pos, Move capture) {
  const Piece attacker = pos.At(capture.from);
  const Piece target = pos.At(capture.to);
  if (!ChasingKinds(KindOf(attacker), KindOf(target), SideOf(target), capture.to)) return false;
  // A rook is worth more than a horse or a cannon even when it could be taken back.
  const bool worth_more = KindOf(target) == Kind::kRook &&
                          (KindOf(attacker) == Kind::kHorse || KindOf(attacker) == Kind::kCannon);
  // For a rook attacked by a horse or cannon, protection is not even looked at.
  return worth_more || !Protected(pos, capture);
}

std::vector<Move> Chases(const Position& pos, Side side) {
  std::vector<Move> chases;
  MoveList attacks;
  for (int row = 0; row < kRows; ++row) {
    for (int file = 0; file < kFiles; ++file) {
      const Square sq = MakeSquare(file, row);
      const Piece piece = pos.At(sq);
      if (!IsPiece(piece) || SideOf(piece) == side || KindOf(piece) == Kind::kKing) continue;
      Attacks(pos, sq, attacks);
      for (Move m : attacks)
        if (IsChase(pos, m)) chases.push_back(m);
    }
  }
  return chases;
}

std::vector<Square> ChasedBy(const Position& before, Move m) {
  const Side mover = before.ToMove();
  // Attacks are compared by their from and to points, so those of the moved piece are shifted to
  // its new point. A rook that slides along a file and still attacks the same horse therefore
  // starts no new chase.
  std::vector<Move> old = Chases(before, mover);
  // The moved piece is the same piece on its new point.
  for (Move& chase : old)
    if (chase.from == m.from) chase.from = m.to;
  Position after = before;
  UndoInfo undo;
  after.Make(m, undo);
  // Holds each point once, even when several pieces newly attack it.
  std::vector<Square> chased;
  for (Move chase : Chases(after, mover))
    if (std::find(old.begin(), old.end(), chase) == old.end() &&
        std::find(chased.begin(), chased.end(), chase.to) == chased.end())
      chased.push_back(chase.to);
  return chased;
}

}  // namespace qsrv
