#include "platform/program/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

std::string& Name() {
  static std::string name = program_invocation_short_name;
  return name;
}

volatile std::sig_atomic_t quit_signal = 0;
// A quit signal writes a byte here, so that a wait in the OS ends at once: poll() carries on after
// the signal interrupts it, and the signal may land just before the wait begins.
int quit_wake_fds[2] = {-1, -1};

void NoteQuitSignal(int signal) {
  if (quit_signal == 0) quit_signal = signal;
  if (quit_wake_fds[1] >= 0) {
    const char byte = 1;
    (void)!::write(quit_wake_fds[1], &byte, 1);
  }
}

}  // namespace

void Exit(ExitStatus status) {
  std::exit(ExitCodeAfterSignals(ExitCode(status)));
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
  std::signal(SIGXFSZ, SIG_IGN);
}

int QuitSignal() {
  return quit_signal;
}

int QuitWakeFd() {
  return quit_wake_fds[0];
}

int ExitCodeAfterSignals(int code) {
  return quit_signal != 0 ? 128 + quit_signal : code;
}

void SetProgramName(std::string name) {
  Name() = std::move(name);
}

const std::string& ProgramName() {
  return Name();
}

}  // namespace platform
