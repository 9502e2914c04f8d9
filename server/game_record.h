// What the database keeps of a game in progress, so that it outlives its connections and the
// process: its players, clocks and moves, written at its start and after every move.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "server/server_state.h"

namespace qsrv {

// Both clocks as the game's record is to keep them: as they stood when its player left, if one
// is away, else now.
std::pair<int64_t, int64_t> RecordClocks(const ServerCore& core, const LiveGame& game);
// The game as its record keeps it, clocks now (or as they stood when its player left).
GameRecord RecordOf(const ServerCore& core, const LiveGame& game);
// Writes the moves and clocks after a move or a takeback; a record that could not be made at
// the start is made now.
void RecordMoves(ServerCore& core, LiveGame& game);
// A write of the game's record done: after one that failed, its players and observers are
// told once that the game could not be saved (and why, when the disk is full), and the log
// says why; after one that worked again, a later failure is told again. Whether it worked.
bool NoteSaved(ServerCore& core, LiveGame& game, const base::Status& saved);
// A game that could not be saved, said in the log; what its players are told.
std::string SaveFailed(int number, const base::Error& error);
// Makes the record of a game not yet recorded (not an exhibition).
void AddRecord(ServerCore& core, LiveGame& game);

}  // namespace qsrv
