// Talking around a game and to everyone: "kibitz" to the players and observers of the game one
// plays or observes, "whisper" to its observers only, "shout" to everyone here, and
// "allobservers" for who watches.
#pragma once

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

void Kibitz(ServerCore& core, User& user, const CommandCall& call);
void Whisper(ServerCore& core, User& user, const CommandCall& call);
void Shout(ServerCore& core, User& user, const CommandCall& call);
void AllObservers(ServerCore& core, User& user, const CommandCall& call);

}  // namespace qsrv
