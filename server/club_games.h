// What the club notes of games as they start and go: a game's start takes its players' seeks
// and is remembered for their rematches, and the clocks are marked at every move so that a
// takeback can put them back.
#pragma once

#include <cstddef>

#include "server/server_state.h"

namespace qsrv {

// A game starts: its players' seeks go, a game between users is noted for their rematches, and
// the clocks are marked for takebacks.
void PlayersEngaged(ServerCore& core, LiveGame& game);

// Takes back the last plies, telling everyone each one; with `restore_clocks` the clocks go
// back to where they stood, as marked. The record follows.
void TakeBackPlies(ServerCore& core, LiveGame& game, size_t plies, bool restore_clocks);
// Notes both clocks as they stand after the moves made so far.
void MarkClocks(ServerCore& core, LiveGame& game);

}  // namespace qsrv
