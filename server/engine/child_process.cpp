#include "server/engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace qsrv {
namespace {

// How often a wait for a line looks at its stop token.
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);
constexpr size_t kLongestLine = 64 * 1024;

}  // namespace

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
  socket_.Reset();
}

bool ChildProcess::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  size_t sent = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (sent < line.size()) {
    const ssize_t n = ::send(socket_.Get(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A program that has stopped reading for a second is treated as gone.
    if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
      pollfd p{socket_.Get(), POLLOUT, 0};
      ::poll(&p, 1, 10);
      continue;
    }
    return false;
  }
  return true;
}

ChildProcess::ReadStatus ChildProcess::ReadLine(std::string& line, Clock::time_point deadline,
                                                std::stop_token stop) {
  for (;;) {
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      line.assign(pending_, 0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return ReadStatus::kLine;
    }
    // A program that never ends its line is not let fill the memory.
    if (pending_.size() > kLongestLine) {
      line = std::exchange(pending_, {});
      return ReadStatus::kLine;
    }
    if (stop.stop_requested()) return ReadStatus::kStopped;
    const auto now = Clock::now();
    if (now >= deadline) return ReadStatus::kTimeout;
    const auto wait = std::min<Clock::duration>(deadline - now, kStopPollInterval);
    pollfd p{socket_.Get(), POLLIN, 0};
    const int ready =
        ::poll(&p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::recv(socket_.Get(), buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return ReadStatus::kClosed;
    if (n > 0) pending_.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace qsrv
