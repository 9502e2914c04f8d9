// What the database keeps of a game in progress, so that it outlives its connections and the
// process: its players, clocks and moves, written at its start and after every move.
#pragma once

#include <cstdint>
#include <utility>

#include "server/server_state.h"

namespace qsrv {

// Both clocks as the game's record is to keep them: as they stood when its player left, if one
// is away, else now.
std::pair<int64_t, int64_t> RecordClocks(const ServerCore& core, const LiveGame& game);
// The game as its record keeps it, clocks now (or as they stood when its player left).
GameRecord RecordOf(const ServerCore& core, const LiveGame& game);
// Writes the moves and clocks after a move or a takeback.
void RecordMoves(ServerCore& core, const LiveGame& game);

}  // namespace qsrv
