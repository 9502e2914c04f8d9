// Keeping order: "ignore" and "unignore" for anyone (kept in the database for registered
// users), and for administrators "announce", "kick", "ban" and "unban" (a banned registered
// name cannot log in; kept in the database), "mute" and "unmute" (no tells, kibitzes,
// whispers or shouts meanwhile, for this run of the server).
#pragma once

#include <cstddef>

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

// The names one user may ignore: enough for any nuisance, not a list to fill the database.
constexpr size_t kMaxIgnored = 50;

void Ignore(ServerCore& core, User& user, const CommandCall& call);
void Unignore(ServerCore& core, User& user, const CommandCall& call);
void Announce(ServerCore& core, User& user, const CommandCall& call);
void Kick(ServerCore& core, User& user, const CommandCall& call);
void Ban(ServerCore& core, User& user, const CommandCall& call);
void Unban(ServerCore& core, User& user, const CommandCall& call);
void Mute(ServerCore& core, User& user, const CommandCall& call);
void Unmute(ServerCore& core, User& user, const CommandCall& call);

}  // namespace qsrv
