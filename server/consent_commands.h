// What two players of a game agree on besides a draw: taking back a move ("takeback", which
// puts the clocks back as well) and aborting the game, which leaves no result and no rating
// change; either side alone may abort before its second move.
#pragma once

#include <cstddef>

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

void Takeback(ServerCore& core, User& user, const CommandCall& call);
void Abort(ServerCore& core, User& user, const CommandCall& call);

// Either side alone may abort while fewer moves than this are made.
constexpr size_t kAbortAloneBefore = 3;

}  // namespace qsrv
