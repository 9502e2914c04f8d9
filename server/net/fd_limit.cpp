/*
 * Turns a number of users into a number of open files and back: one function fits the user count
 * to the process's hard limit, the other raises the soft limit to hold a given count, and both set
 * aside the same descriptors for everything else.
 */
#include "server/net/fd_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qsrv {

bool MakeRoomForUsers(int max_users, int engines, std::string& error) {
  const rlim_t besides = static_cast<rlim_t>(kDescriptorsBesidesUsers + engines);
  // 1000 users and 3 engines need 1000 * 1 + 16 + 3 = 1019.
  const rlim_t needed = static_cast<rlim_t>(max_users) * kDescriptorsPerUser + besides;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    error = std::string("cannot read the open-file limit: ") + std::strerror(errno);
    return false;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
    error = "--max-users " + std::to_string(max_users) + " needs " + std::to_string(needed) +
            " open files (" + std::to_string(kDescriptorsPerUser) + " a user and " +
            std::to_string(besides) + " more); the hard limit is " + std::to_string(limit.rlim_max);
    return false;
  }
  // Only the soft limit moves; the hard one goes back as it was read.
  limit.rlim_cur = needed;
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    error = "cannot raise the open-file limit to " + std::to_string(needed) + ": " +
            std::strerror(errno);
    return false;
  }
  return true;
}

int UsersTheLimitAllows(int wanted, int engines) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max == RLIM_INFINITY) return wanted;
  const rlim_t besides = static_cast<rlim_t>(kDescriptorsBesidesUsers + engines);
  // rlim_t is unsigned, so the subtraction would wrap if the hard limit were below besides.
  const rlim_t room =
      limit.rlim_max > besides ? (limit.rlim_max - besides) / kDescriptorsPerUser : 1;
  return static_cast<int>(std::max<rlim_t>(1, std::min<rlim_t>(room, wanted)));
}

}  // namespace qsrv
