// What the database keeps of a game in progress, so that it outlives its connections and the
// process: its players, clocks and moves, written at its start and after every move, and at its
// end. The writes are queued (store_writer.h): what the game's players and observers have been
// sent waits for each, so that none of them sees a move that a crash could still lose.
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
// Writes the moves and clocks after a move or a takeback; a game not yet recorded (not an
// exhibition) gets its record's number and is recorded.
void RecordMoves(ServerCore& core, LiveGame& game);
// Makes the record of a game not yet recorded (not an exhibition).
void AddRecord(ServerCore& core, LiveGame& game);
// Queues a write whose result the users hear before anything else: their output so far, their
// lines and their prompts wait for it, and `then` has the result.
void WriteFor(ServerCore& core, const std::vector<UserId>& users, StoreWriter::Write write,
              StoreWriter::Then then);
// Queues a write of the game's record: the output its players and observers have been sent
// waits for it (their lines too, for the write of its end). Once it is done, after one that
// failed they are told once that the game could not be saved (and why, when the disk is full),
// and the log says why; after one that worked again, a later failure is told again. Then `then`
// has the result.
void SaveGame(ServerCore& core, LiveGame& game, StoreWriter::Write write);
void SaveGameEnd(ServerCore& core, LiveGame& game, StoreWriter::Write write,
                 StoreWriter::Then then = {});
// A game that could not be saved, said in the log; what its players are told.
std::string SaveFailed(int number, const base::Error& error);

}  // namespace qsrv
