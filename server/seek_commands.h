// Finding a game: seeks offered to anyone and listed with "sought", "accept N" taking one,
// and "rematch" for the last opponent.
#pragma once

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

void SeekCommand(ServerCore& core, User& user, const CommandCall& call);
void Sought(ServerCore& core, User& user, const CommandCall& call);
// "accept N" takes seek N, "accept NAME" the challenge of NAME (a name of digits first).
void AcceptOffer(ServerCore& core, User& user, const CommandCall& call);
void Rematch(ServerCore& core, User& user, const CommandCall& call);

}  // namespace qsrv
