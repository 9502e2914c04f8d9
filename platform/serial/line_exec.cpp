// A command as the line: it runs through /bin/sh with a fresh raw pty as its terminal, like the far
// end of a serial cable, and the pty's master side is the line.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/serial/detail/serial_line.h"

namespace platform::serial {

namespace {

// How long a child may take to go after the hangup, and then after SIGTERM, before it is killed.
constexpr auto kHangupGrace = std::chrono::milliseconds(200);
constexpr auto kTerminateGrace = std::chrono::milliseconds(1000);
// The pty fails as the command closes it, a moment before the command has quite ended.
constexpr auto kEndGrace = std::chrono::milliseconds(50);

class ExecLine : public Line {
 public:
  ExecLine(base::UniqueFd master, pid_t child)
      : Line(std::move(master), Transport::kFile), child_(child) {}
  ~ExecLine() override {
    // Closing the master hangs the pty up, which sends the command's session SIGHUP.
    fd_.Reset();
    if (Reaped(kHangupGrace)) return;
    ::kill(-child_, SIGTERM);
    if (Reaped(kTerminateGrace)) return;
    ::kill(-child_, SIGKILL);
    Reaped(std::chrono::hours(1));
  }
  // The pty says EIO once the command and everything it started have closed it.
  std::string Failed(const std::string& why) override {
    int status = 0;
    if (!Reaped(kEndGrace, &status)) return why;
    if (WIFEXITED(status))
      return "the command ended with exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
      return "the command was ended by signal " + std::to_string(WTERMSIG(status));
    return why;
  }

 private:
  // Waits up to `grace` for the child to end and reaps it; true once it has been reaped.
  bool Reaped(std::chrono::milliseconds grace, int* status = nullptr) {
    if (child_ <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
      const pid_t pid = ::waitpid(child_, status, WNOHANG);
      if (pid == child_ || (pid < 0 && errno != EINTR)) {
        child_ = 0;
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  pid_t child_;
};

[[noreturn]] void RunCommand(const char* command) {
  // The command starts as a fresh program would: default signal handling, nothing blocked.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGXFSZ})
    ::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The far end of a cable holds nothing of the program's: no window, no other line kept alive.
  ::close_range(3, ~0u, 0);
  ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  ::_exit(127);
}

}  // namespace

std::unique_ptr<Line> OpenExec(const std::string& command, std::string& why) {
  if (command.empty()) {
    why = "exec: no command";
    return nullptr;
  }
  termios raw{};
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, &raw, nullptr);
  if (child < 0) {
    why = "exec:" + command + ": " + std::strerror(errno);
    return nullptr;
  }
  if (child == 0) RunCommand(command.c_str());
  base::UniqueFd fd(master);
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  (void)::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK);
  (void)::fcntl(fd.Get(), F_SETFD, FD_CLOEXEC);
  return std::make_unique<ExecLine>(std::move(fd), child);
}

}  // namespace platform::serial
