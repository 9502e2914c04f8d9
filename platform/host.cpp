#include "platform/host.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "platform/poll.h"
#include "platform/program.h"
#include "platform/timed_poll.h"

namespace platform {

namespace {

// Until a program installs its host, the services run on one that shows nothing and waits on the
// line alone: what a unit test needs.
class QuietHost : public Host {
 public:
  void TakeEvents() override {}
  void Present(const Display&) override {}
  void Wait(const std::vector<int>& fds, int timeout_ms) override;
  void Bell() override {}
  void ShowLineFailure(const std::string&) override {}
  bool TakeEventsIsCheap() const override { return true; }
};

std::unique_ptr<Host>& Installed() {
  // Built on first use, so code running from a static constructor already finds a host.
  static std::unique_ptr<Host> host = std::make_unique<QuietHost>();
  return host;
}

bool quit_requested = false;
volatile std::sig_atomic_t quit_signalled = 0;
// A quit signal writes a byte here, so that a wait in the OS ends at once: poll() carries on after
// the signal interrupts it, and the signal may land just before the wait begins.
int quit_wake_fds[2] = {-1, -1};

void NoteQuitSignal(int) {
  quit_signalled = 1;
  if (quit_wake_fds[1] >= 0) {
    const char byte = 1;
    (void)!::write(quit_wake_fds[1], &byte, 1);
  }
}

}  // namespace

void QuietHost::Wait(const std::vector<int>& fds, int timeout_ms) {
  WaitForFds(fds, timeout_ms);
}

void WaitForFds(const std::vector<int>& fds, int timeout_ms) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size() + 1);
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  if (quit_wake_fds[0] >= 0) polled.push_back({quit_wake_fds[0], POLLIN, 0});
  PollFor(polled.data(), polled.size(), timeout_ms);
}

std::unique_ptr<Host> InstallHost(std::unique_ptr<Host> host) {
  std::unique_ptr<Host> previous = std::move(Installed());
  // Null brings the quiet host back, so TheHost has an object to return.
  Installed() = host ? std::move(host) : std::make_unique<QuietHost>();
  return previous;
}

Host& TheHost() {
  return *Installed();
}

void ReportLineFailure(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), message.c_str());
  std::fflush(stderr);
  TheHost().ShowLineFailure(message);
}

bool QuitRequested() {
  return quit_requested || quit_signalled != 0;
}

void RequestQuit() {
  quit_requested = true;
  NoteActivity();
}

void QuitOnSignals() {
  // Never drained: once a quit is signalled every wait may as well end at once.
  if (quit_wake_fds[0] < 0 && ::pipe2(quit_wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    quit_wake_fds[0] = quit_wake_fds[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace platform
