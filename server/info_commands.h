// The commands that inform and show: who is here, the games in progress, the stored games and
// one of them move by move, the user's modes and tells; and observing a game.
#pragma once

#include <optional>
#include <string_view>

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

void Who(ServerCore& core, User& user, const CommandCall& call);
void Games(ServerCore& core, User& user, const CommandCall& call);
void Stored(ServerCore& core, User& user, const CommandCall& call);
void Look(ServerCore& core, User& user, const CommandCall& call);
void Set(ServerCore& core, User& user, const CommandCall& call);
// The mode a whole "set client on" (or off, or verbose) line asks for; none for another line.
std::optional<Mode> ModeSetting(std::string_view line);
void Tell(ServerCore& core, User& user, const CommandCall& call);
// A toggle: the game observed now is given up, another one is watched instead.
void Observe(ServerCore& core, User& user, const CommandCall& call);

}  // namespace qsrv
