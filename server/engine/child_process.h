// Another program run beside the server, talked to in lines: its standard input and output are
// one end of a socket pair (so a write to a program that has gone fails instead of raising
// SIGPIPE), its standard error is discarded, and it lives in a process group of its own. No
// shell is involved. The program and everything it started are killed and reaped when the
// owner lets go.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/child.h"
#include "base/unique_fd.h"

namespace qsrv {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;
  enum class ReadStatus { kLine, kTimeout, kClosed, kStopped };

  // Starts argv[0], looked up on PATH, with argv as its arguments; null, with the reason in
  // error (the system's words for it), when it cannot be started.
  static std::unique_ptr<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                             std::string& error);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Sends the text and a line end; false when the program no longer reads.
  bool WriteLine(std::string_view text);
  // The next line the program writes, without its line end. Gives up at the deadline, when
  // the program closes its output, or when stop is requested (looked at every few
  // milliseconds).
  ReadStatus ReadLine(std::string& line, Clock::time_point deadline, std::stop_token stop = {});
  pid_t Pid() const { return child_.Pid(); }

 private:
  ChildProcess(base::Child child, base::UniqueFd socket)
      : child_(std::move(child)), socket_(std::move(socket)) {}

  base::Child child_;  // ended after the socket closes, which tells a well-behaved program to go
  base::UniqueFd socket_;
  std::string pending_;  // read but not yet returned as a line
};

using base::SplitCommand;

}  // namespace qsrv
