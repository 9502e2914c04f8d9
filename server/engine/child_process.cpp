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

extern char** environ;

namespace qsrv {
namespace {

// How often a wait for a line looks at its stop token.
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);
// How long a program that was told to go (its input closed) has before it is killed.
constexpr auto kExitGrace = std::chrono::milliseconds(200);
constexpr size_t kLongestLine = 64 * 1024;

// The spawn attributes and file actions, released however Spawn leaves.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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

  SpawnSetup setup;
  // The program starts as a fresh one would: every signal at its default (qsrv ignores
  // SIGPIPE), none blocked, and in a group of its own so that it can be killed with what it
  // started.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.Get(), 0);
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.Get(), 1);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  // Nothing of the server's (its users' sockets) stays open in the program.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int failed =
      ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
  if (failed) {
    error = std::strerror(failed);
    return nullptr;
  }
  const int flags = ::fcntl(mine.Get(), F_GETFL);
  (void)::fcntl(mine.Get(), F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(mine)));
}

ChildProcess::~ChildProcess() {
  // A program that reads its input to the end usually leaves by itself; whatever is left of
  // it after a moment is killed, its group with it. It is reaped only after that, so that
  // its number (and its group's) cannot have been given to another process meanwhile.
  socket_.Reset();
  const auto deadline = Clock::now() + kExitGrace;
  for (;;) {
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited < 0 && errno != EINTR) break;
    if (waited == 0 && info.si_pid == pid_) break;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(-pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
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

std::vector<std::string> SplitCommand(std::string_view command) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < command.size()) {
    const size_t start = command.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(command.find_first_of(" \t", start), command.size());
    words.emplace_back(command.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace qsrv
