/*
 * Starts a program through posix_spawnp and later ends it with its whole process group. Spawn
 * collects attributes and file actions and hands the new pid to a Child, which owns a process for
 * as long as pid_ is above zero. Ended only peeks at the exit and keeps what it saw in status_ and
 * code_, which HowItEnded puts into words. End does the reaping and sets pid_ back to zero, so
 * ending twice is harmless.
 */
#include "base/child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace base {
namespace {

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

void Give(posix_spawn_file_actions_t& actions, int fd, int target) {
  if (fd < 0)
    posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                     target == 0 ? O_RDONLY : O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, fd, target);
}

}  // namespace

Child::~Child() {
  // Signal 0 sends nothing: the child gets up to 200 ms to leave by itself before End kills the
  // group.
  End({{0, std::chrono::milliseconds(200)}});
}

// The zero left in the source makes its destructor's End return at once, so one object alone ends
// the process.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), status_(other.status_), code_(other.code_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The child held so far must be ended before its pid is overwritten, or nothing could signal
    // or reap it later.
    End({{0, std::chrono::milliseconds(200)}});
    pid_ = std::exchange(other.pid_, 0);
    status_ = other.status_;
    code_ = other.code_;
  }
  return *this;
}

bool Child::Ended(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return true;
  if (status_) return true;
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    // With WNOHANG, waitid also returns 0 while the child still runs. Zeroed info then keeps
    // si_pid at 0, which tells that case from a real exit.
    siginfo_t info{};
    const int waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (waited < 0 && errno != EINTR) {
      status_ = -1;  // not ours to wait for any more: nothing more is known
      return true;
    }
    if (waited == 0 && info.si_pid == pid_) {
      status_ = info.si_status;
      code_ = info.si_code;
      return true;
    }
    // Checked after the look, so a grace of zero still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<std::string> Child::HowItEnded(std::chrono::milliseconds grace) {
  if (!Ended(grace) || !status_ || *status_ < 0) return std::nullopt;
  // si_status holds an exit code only with CLD_EXITED; for a child killed by a signal it is the
  // signal's number.
  if (code_ == CLD_EXITED) return "exit status " + std::to_string(*status_);
  return "signal " + std::to_string(*status_);
}

void Child::End(std::initializer_list<EndStep> steps) {
  if (pid_ <= 0) return;
  for (const EndStep& step : steps) {
    // A negative pid addresses the group, whose number equals the child's pid because Spawn makes
    // it a group or session leader.
    if (step.signal != 0) ::kill(-pid_, step.signal);
    if (Ended(step.grace)) break;
  }
  // What the child started goes with it; its group still exists while it is unreaped.
  ::kill(-pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = 0;
}

Spawned Spawn(const std::vector<std::string>& argv, const ChildIo& io) {
  if (argv.empty()) return {std::nullopt, "no command"};
  SpawnSetup setup;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (io.terminal.empty()) {
    // Group 0 means a new group numbered after the child, which End relies on.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
    Give(setup.actions, io.in, 0);
    Give(setup.actions, io.out, 1);
    Give(setup.actions, io.err, 2);
  } else {
    // A session leader without a terminal takes the first one it opens as its own.
    flags |= POSIX_SPAWN_SETSID;
    posix_spawn_file_actions_addopen(&setup.actions, 0, io.terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
  }
  posix_spawnattr_setflags(&setup.attr, flags);
  // File actions run in the order added, so this comes last: the descriptors copied onto 0 to 2
  // may themselves be 3 or above.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int failed =
      ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
  // The error number is the return value here; errno is not what reports it.
  if (failed) return {std::nullopt, std::strerror(failed)};
  return {Child(pid), {}};
}

std::vector<std::string> SplitCommand(std::string_view command) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < command.size()) {
    const size_t start = command.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // The last word has no blank after it, so npos is clamped to the size. For "ls  -l" the words
    // span 0 to 2 and 4 to 6.
    const size_t end = std::min(command.find_first_of(" \t", start), command.size());
    words.emplace_back(command.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace base
