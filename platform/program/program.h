// The program running on the platform, as its user sees it on the way out: the name that the shared
// hosts and services put before their messages (xjclient and picpack both run on them), the
// signals that end it, and the exit statuses that every program and host ends with.
#pragma once

#include <string>

namespace platform {

// How a program ends, as its exit status.
enum class ExitStatus : int {
  kOk = 0,
  kFailure = 1,  // something the program needs is missing or failed
  kUsage = 2,    // a bad command line, or a bad headless script
  kTimeout = 3,  // a headless run that had not ended by its time limit
};

constexpr int ExitCode(ExitStatus status) {
  return static_cast<int>(status);
}

// Ends the program with `status`, the way std::exit does; after a quit signal with 128 + its
// number (ExitCodeAfterSignals).
[[noreturn]] void Exit(ExitStatus status);

// SIGINT, SIGTERM and SIGHUP become a quit request (QuitRequested), so the program ends through its
// usual way out and the line is closed properly. SIGXFSZ is ignored, process-wide: a write past
// the file-size limit (ulimit -f) fails with EFBIG, which the writer tells like a full disk,
// instead of the signal ending the program.
void QuitOnSignals();
// The number of the first quit signal that came; 0 while none has.
int QuitSignal();
// Readable once a quit signal has come, so that a wait in the OS ends at once; -1 before
// QuitOnSignals.
int QuitWakeFd();
// The status a program that ends with `code` exits with: 128 + the signal's number once a quit
// signal has come (as a shell reports a program a signal ended), `code` otherwise. The way out of
// main returns it.
int ExitCodeAfterSignals(int code);

// The name messages start with ("name: ..."); until a program sets it, the name it was started by.
void SetProgramName(std::string name);
const std::string& ProgramName();

}  // namespace platform
