// Moves in the notation xiangqi players read, that of the World Xiangqi Federation: the piece
// (K A E H R C P), the file it stands on counted 1 to 9 from its own player's right, "+"
// forward, "-" backward or "." sideways, and the file it lands on or the points it goes.
// Two pieces of a kind on one file are told apart as front ("+") and rear ("-") in place of
// the file; pawns three to five on a file, or tandem on two files, as the federation writes
// them (the conventions of wxf.org's "Official xiangqi piece names and notation": "P+.4",
// "P3.4", "P-.4" for three, "++.4" and "--.4" for the foremost and rearmost of four or five,
// and "3+.4", "33.4", "7-.6" with the file first when two files hold tandem pawns).
// Advisors and elephants keep their file even in tandem: their moves cannot be mistaken.
#pragma once

#include <string>

#include "server/rules/position.h"

namespace qsrv {

// The move, which must be legal in the position, as "H2+3", "C2.5", "R+.3".
std::string WxfText(const Position& pos, Move m);

}  // namespace qsrv
