#include "server/engine/child_process.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qsrv {

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv,
                                                  std::string& error) {
  if (argv.empty()) {
    error = "no command";
    return nullptr;
  }
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  base::UniqueFd mine(ends[0]);
  base::UniqueFd theirs(ends[1]);

  // The program's standard error is not read: it would fill and hold the program up.
  base::Spawned spawned =
      base::Spawn(argv, {.in = theirs.Get(), .out = theirs.Get(), .err = -1, .terminal = {}});
  if (!spawned.child) {
    error = spawned.error;
    return nullptr;
  }
  const int flags = ::fcntl(mine.Get(), F_GETFL);
  (void)::fcntl(mine.Get(), F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<ChildProcess>(
      new ChildProcess(std::move(*spawned.child), std::move(mine)));
}

ChildProcess::~ChildProcess() {
  // A program that reads its input to the end usually leaves by itself once it ends; whatever
  // is left of it after a moment is killed when the child goes, its group with it.
  Close();
}

}  // namespace qsrv
