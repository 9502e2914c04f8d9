#include "server/rules/perft.h"

namespace qsrv {

uint64_t Perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  MoveList moves;
  pos.PseudoMoves(moves);
  const Side mover = pos.ToMove();
  uint64_t count = 0;
  for (Move m : moves) {
    UndoInfo undo;
    pos.Make(m, undo);
    // The last ply is only counted, not expanded.
    if (!pos.InCheck(mover)) count += depth == 1 ? 1 : Perft(pos, depth - 1);
    pos.Unmake(m, undo);
  }
  return count;
}

}  // namespace qsrv
