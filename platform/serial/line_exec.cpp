// A command as the line: it runs through /bin/sh with a fresh raw pty as its terminal, like the far
// end of a serial cable, and the pty's master side is the line.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "base/child.h"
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
  ExecLine(base::UniqueFd master, base::Child child)
      : Line(std::move(master), Transport::kFile), child_(std::move(child)) {}
  ~ExecLine() override {
    // Closing the master hangs the pty up, which sends the command's session SIGHUP.
    fd_.Reset();
    child_.End({{0, kHangupGrace}, {SIGTERM, kTerminateGrace}});
  }
  // The pty says EIO once the command and everything it started have closed it.
  std::string Failed(const std::string& why) override {
    const std::optional<std::string> how = child_.HowItEnded(kEndGrace);
    if (!how) return why;
    child_.End({});  // reaped now, not left a zombie until the line is closed
    if (how->starts_with("signal")) return "the command was ended by " + *how;
    return "the command ended with " + *how;
  }

 private:
  base::Child child_;
};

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
  int master = -1, slave = -1;
  char terminal[256] = "";
  if (::openpty(&master, &slave, terminal, &raw, nullptr) != 0) {
    why = "exec:" + command + ": " + std::strerror(errno);
    return nullptr;
  }
  base::UniqueFd fd(master);
  const base::UniqueFd our_slave(slave);  // the command opens its own; ours goes once it has
  // The far end of a cable holds nothing of the program's: no window, no other line kept alive.
  base::Spawned spawned = base::Spawn({"/bin/sh", "-c", command}, {.terminal = terminal});
  if (!spawned.child) {
    why = "exec:" + command + ": " + spawned.error;
    return nullptr;
  }
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  (void)::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK);
  (void)::fcntl(fd.Get(), F_SETFD, FD_CLOEXEC);
  return std::make_unique<ExecLine>(std::move(fd), std::move(*spawned.child));
}

}  // namespace platform::serial
