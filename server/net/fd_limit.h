// The open-file limit against the connections qsrv takes: checked at start, and raised up to
// the hard limit when that allows, so that --max-users users always find a descriptor.
#pragma once

#include <string>

namespace qsrv {

// Counted for each user: the socket, and as much again for connections turned away while
// they close and for the engine's needs.
constexpr int kDescriptorsPerUser = 2;
// The standard streams, the wake-up pipe, the listening socket and its spare, and a margin.
constexpr int kDescriptorsBesidesUsers = 16;

// Makes sure the limit holds max_users; false, saying why, when even the hard limit does not.
bool MakeRoomForUsers(int max_users, std::string& error);
// The most users the hard limit leaves room for, at most `wanted`.
int UsersTheLimitAllows(int wanted);

}  // namespace qsrv
