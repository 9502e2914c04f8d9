// The host under the platform services: the real machine's window, keyboard, pointer, sound and
// clock (SdlHost), or a script and files for tests (HeadlessHost). Exactly one is installed while a
// program runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/display.h"
#include "platform/program/program.h"

namespace platform {

class Host {
 public:
  virtual ~Host() = default;
  // Takes what the host has for the program: keys into the keyboard buffer, pointer reports to the
  // driver (DeliverPointer), a closed window as a quit request.
  virtual void TakeEvents() = 0;
  // Shows the display; called only when it changed or the cursor blink is due.
  virtual void Present(const Display& display) = 0;
  // Waits in the OS until one of `fds` is readable, a host event comes or `timeout_ms` passes.
  virtual void Wait(const std::vector<int>& fds, int timeout_ms) = 0;
  // Sounds the speaker bell.
  virtual void Bell() = 0;
  // Says in the host's own way (the window title) that the line failed.
  virtual void ShowLineFailure(const std::string& message) = 0;
  // Takes back what ShowLineFailure showed: the line is open again.
  virtual void ShowLineRestored() {}
  // Puts the host's own pointer over screen pixel (x, y), when the program moves the pointer
  // itself, so that the next motion of the real device starts from there.
  virtual void WarpPointer(int x, int y) {
    (void)x;
    (void)y;
  }
  // Whether TakeEvents costs next to nothing, so that Poll calls it on every pass; otherwise (a
  // round trip to the window system) Poll calls it at most once a millisecond while the program is
  // busy, and at once after a wait.
  virtual bool TakeEventsIsCheap() const { return false; }
  // Whether the host wants Present called again although the display did not change (a cursor
  // blink).
  virtual bool NeedsRefresh(uint64_t now_ms) const {
    (void)now_ms;
    return false;
  }
};

// Waits in poll() until one of `fds` is readable, a quit signal comes (QuitOnSignals) or
// `timeout_ms` passes, however many other signals interrupt it (PollFor). What hosts use for the
// line's part of Wait.
void WaitForFds(const std::vector<int>& fds, int timeout_ms);

// Installs `host` as the program's host (replacing any other) and returns the one before.
std::unique_ptr<Host> InstallHost(std::unique_ptr<Host> host);
Host& TheHost();

// A line failure, reported once: on standard error and through the host.
void ReportLineFailure(const std::string& message);

// Set when the user closed the window. Key reads then give ESC, so every loop ends the way ESC ends
// it.
bool QuitRequested();
void RequestQuit();

}  // namespace platform
