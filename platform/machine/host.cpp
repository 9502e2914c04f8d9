/*
 * Keeps the one installed host and hands it to callers, builds the OS wait that hosts share, and
 * joins the two sources of a quit request. The owner pointer that TheHost dereferences is never
 * left null, since installing null puts a QuietHost back. A quit is either the flag RequestQuit
 * sets or a noted signal, and nothing here clears that flag.
 */
#include "platform/machine/host.h"

#include <cstdio>

#include "platform/machine/activity.h"
#include "platform/machine/timed_poll.h"
#include "platform/program/program.h"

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

// Built on first use, so static constructors elsewhere may already ask for the host.
std::unique_ptr<Host>& Installed() {
  static std::unique_ptr<Host> host = std::make_unique<QuietHost>();
  return host;
}

bool quit_requested = false;

}  // namespace

void QuietHost::Wait(const std::vector<int>& fds, int timeout_ms) {
  WaitForFds(fds, timeout_ms);
}

void WaitForFds(const std::vector<int>& fds, int timeout_ms) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size() + 1);
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  // The quit descriptor joins the caller's, so a quit signal also ends a wait on an idle line.
  if (QuitWakeFd() >= 0) polled.push_back({QuitWakeFd(), POLLIN, 0});
  PollFor(polled.data(), polled.size(), timeout_ms);
}

std::unique_ptr<Host> InstallHost(std::unique_ptr<Host> host) {
  std::unique_ptr<Host> previous = std::move(Installed());
  // A reference taken from TheHost earlier now belongs to the returned owner and dies with it.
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
  return quit_requested || QuitSignal() != 0;
}

void RequestQuit() {
  quit_requested = true;
  NoteActivity();
}

}  // namespace platform
