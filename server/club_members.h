// What the club keeps of its members between commands: administrators (named by the server's
// options, for registered names only), whom each user ignores (kept in the database for
// registered users), who is muted, when a registered name was last here, and ratings as
// people read them.
#pragma once

#include <string>
#include <string_view>

#include "server/server_state.h"

namespace qsrv {

// A user just logged in: its administrator's rights, its ignores and its being here now.
void JoinClub(ServerCore& core, User& user);
// A user leaving: its seek goes, and a registered name is last seen now.
void LeaveClub(ServerCore& core, User& user);

// Whether the receiver ignores the sender: no tell, challenge, seek or kibitz of the sender's
// reaches it.
bool Ignores(const User& receiver, const User& sender);
// True, after telling the user so, when the user is muted and may not say `what`.
bool RefuseIfMuted(ServerCore& core, User& user, std::string_view what);
// True, after telling the user so, when the user is no administrator.
bool RefuseIfNotAdmin(User& user, std::string_view command);

// "1532P" for a provisional registered rating; a guest's as it is.
std::string RatingShown(const User& user);

// Queues a line from one user for another unless the receiver has more than
// kMaxUnsentForOthers not yet sent, without telling the sender: for lines sent to many.
void SendToListener(ServerCore& core, User& to, std::string_view line);

// Seconds since 1970, UTC, as "2027-01-04", or with the time, "2027-01-04 18:40 UTC".
std::string DateText(int64_t seconds, bool with_time = false);

}  // namespace qsrv
