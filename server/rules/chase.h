// The attacks that xiangqi's repetition rule judges: which pieces a side could take at once,
// whether the side of a piece taken could take back, which attacks count as chasing, and
// which of the other side's pieces a move newly chases.
#pragma once

#include <vector>

#include "server/rules/position.h"

namespace qsrv {

// The captures of the piece on `target` that the other side could make at once, as if it
// were to move: each legal, the capturer's king left neither in check nor facing the other.
void Attacks(const Position& pos, Square target, MoveList& out);

// Whether, after the capture, the side of the piece taken could legally take back on that
// point: a protector that is pinned, or whose recapture would uncover its king, does not count.
bool Protected(const Position& pos, Move capture);

// Whether a capture that could be made at once threatens the piece as a chase does: never by
// a king or a pawn, never of a king, of a pawn still in its own half, or of a piece of the
// same kind; and never of a protected piece, unless a horse or a cannon attacks a rook.
bool IsChase(const Position& pos, Move capture);

// Every chasing attack of `side` on the other side's pieces.
std::vector<Move> Chases(const Position& pos, Side side);

// The points of the other side's pieces that the move (legal in `before`) chases anew: each
// chased after it by a piece that did not chase it before. Points as they stand after the move.
std::vector<Square> ChasedBy(const Position& before, Move m);

}  // namespace qsrv
