// The open-file limit against the connections qsrv takes: checked at start, and raised up to
// the hard limit when that allows, so that --max-users users always find a descriptor.
#pragma once

#include <string>

namespace qsrv {

// Counted for each user: its socket. A connection turned away when none is left takes the
// spare, which is counted below; the loop's own epoll needs none a user.
constexpr int kDescriptorsPerUser = 1;
// The standard streams, the wake-up pipe, epoll, the listening sockets and the spare, the
// database and its journal, and a margin; each outside engine process adds one.
constexpr int kDescriptorsBesidesUsers = 16;

// Makes sure the limit holds max_users beside `engines` outside engine processes; false,
// saying why, when even the hard limit does not.
bool MakeRoomForUsers(int max_users, int engines, std::string& error);
// The most users the hard limit leaves room for beside the engine processes, at most `wanted`.
int UsersTheLimitAllows(int wanted, int engines);

}  // namespace qsrv
