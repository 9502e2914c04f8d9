// What each user's client shows, as far as the server can tell from the game lines it sent while
// the user was in client mode: a created or added line shows its game, a result line ends the game
// shown, a removed line the game it names. A client that is shown another game in place of one it
// still shows gives the old one up with "observe N"; that line is expected, and answered with
// nothing, when the old game went on without the client (its line was down when the game was
// adjourned or ended). The figure outlives the connection for the next login under the name.
#pragma once

#include "server/server_state.h"

namespace qsrv {

// The created or added line of the game has been sent.
void ShowsGame(User& user, int number);
// A result line has been sent.
void ShowsResult(User& user);
// An "observe: ... removed" line for the game has been sent.
void ShowsRemoved(User& user, int number);
// True, and never again for the same line, when "observe N" is the client giving up the game it
// showed: the first line the user sent after being shown another game.
bool GivesUp(const ServerCore& core, User& user, int number);
// The user's line is gone: what its client shows is kept for the name's next login.
void KeepShownGame(ServerCore& core, const User& user);
// The user has logged in: what the name's client showed when it left, if the server saw it go;
// else nothing is known of it (the server has started since), and the first game given up after
// it is shown another is answered with nothing when that game is no longer in progress, or when
// the user plays.
void RecallShownGame(ServerCore& core, User& user);

}  // namespace qsrv
