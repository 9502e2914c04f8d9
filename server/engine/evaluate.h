// The engine's static judgement of a position: material plus a bonus for where each piece
// stands (crossed pawns, central horses and cannons, advanced rooks), in hundredths of a
// pawn-and-a-bit, from the side to move's point of view.
#pragma once

#include "server/rules/position.h"

namespace qsrv {

constexpr int kPieceValue[kKindCount] = {0, 600, 270, 120, 120, 0, 285, 30};

int Evaluate(const Position& pos);

}  // namespace qsrv
