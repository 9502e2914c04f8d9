// Another program run beside the server, talked to in lines: its standard input and output are
// one end of a socket pair (so a write to a program that has gone fails instead of raising
// SIGPIPE), its standard error is discarded, and it lives in a process group of its own. No
// shell is involved. The program and everything it started are killed and reaped when the
// owner lets go.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "base/child.h"
#include "server/engine/line_link.h"

namespace qsrv {

class ChildProcess final : public LineLink {
 public:
  // Starts argv[0], looked up on PATH, with argv as its arguments; null, with the reason in
  // error (the system's words for it), when it cannot be started.
  static std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                             std::string& error);
  ~ChildProcess() override;

  pid_t Pid() const { return child_.Pid(); }

 private:
  ChildProcess(base::Child child, base::UniqueFd socket)
      : LineLink(std::move(socket)), child_(std::move(child)) {}

  base::Child child_;  // ended after the socket closes, which tells a well-behaved program to go
};

using base::SplitCommand;

}  // namespace qsrv
