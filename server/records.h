// Looking people up: "finger" for a name's rating, score, registration and when it was last
// here, and "history" for its last games, each with the number "look" shows it by.
#pragma once

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

constexpr int kHistoryGames = 10;

void Finger(ServerCore& core, User& user, const CommandCall& call);
void History(ServerCore& core, User& user, const CommandCall& call);

}  // namespace qsrv
