// The stored games as users number them: the collected ones first, then those played here,
// the newest first.
#pragma once

#include <vector>

#include "server/rules/pgn.h"
#include "server/server_state.h"

namespace qsrv {

// The stored games from `first` (counted from 0), at most `count` of them.
std::vector<StoredGame> StoredGames(ServerCore& core, int first, int count);
int CountStored(ServerCore& core);

}  // namespace qsrv
