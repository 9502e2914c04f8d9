// The built-in engine as a UCI engine (qsrv --uci): reads the commands on one descriptor and
// answers on another, so that any machine with the package serves its searches to a qsrv
// elsewhere, a socket handed over by systemd being both. It speaks what xiangqi engines speak:
// uci, isready, setoption (UCI_Variant xiangqi, the only one it plays), ucinewgame, position
// startpos|fen ... moves ..., go (movetime, depth, wtime/btime with winc/binc and movestogo, or
// infinite), stop and quit; moves in files a-i and ranks 1-10 from red's side, and after each
// search "info depth D score cp|mate N pv MOVE" and its "bestmove". A search runs beside the
// reading, so that "stop", "isready" and "quit" are answered while it thinks. Lines it does not
// understand are left unanswered, as UCI wants; a move that is not legal ends the moves taken.
#pragma once

#include <string>
#include <string_view>

#include "server/engine/search.h"
#include "server/rules/repetition.h"

namespace qsrv {

// Serves until "quit" or the end of the input; false when the output could not be written.
bool ServeUci(int in_fd, int out_fd, RepetitionRule repetition, std::string_view name);

// How long to think for a "go" with these words (after "go"), for the side to move, and to what
// depth (SearchLimits' own when none is given).
SearchLimits UciSearchLimits(std::string_view go, bool red_to_move);

// The "info" line for a finished search (score for the side to move).
std::string UciInfoLine(const SearchOutcome& outcome);

}  // namespace qsrv
