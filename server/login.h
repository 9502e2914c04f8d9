// Logging in: the name asked with "login: ", then for a registered name its password with
// "password: " (a wrong one makes the connection wait a second before it may try again, and
// the third closes it), a mode set meanwhile kept for later, and the welcome, with the game
// given back to a player who comes back to it.
#pragma once

#include <string_view>

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

constexpr std::string_view kPasswordPrompt = "password: ";
// Asked of a registered user after "password NEW", in place of the prompt.
constexpr std::string_view kCurrentPasswordPrompt = "current password: ";
constexpr int kPasswordTries = 3;
constexpr int64_t kWrongPasswordWaitMs = 1000;

// The command "password NEW": registers the user's name, or changes its password once the
// current one is given.
void Password(ServerCore& core, User& user, const CommandCall& call);
// The line that answers kCurrentPasswordPrompt.
void CurrentPasswordLine(ServerCore& core, User& user, std::string_view line);

// Asks for the name or the password, in place of the prompt.
void AskLogin(User& user);
// A line typed by a user who is not in yet; false when it was a client's mode, taken without
// an answer while the prompt stands (a client sends it on every connection).
bool LoginLine(ServerCore& core, User& user, std::string_view line);
// The name given with the connection (standard input's user).
void GiveName(ServerCore& core, User& user, std::string_view name);
// Passwords checked and hashed since last time: logins go on (or wait after a wrong one), and
// new passwords are kept.
void TakePasswordResults(ServerCore& core);
// The user's wait after a wrong password, once it is over: the user is told and may try again,
// or is let go after the last try.
void EndPasswordWait(User& user, int64_t now_ms);

}  // namespace qsrv
