// The program running on the platform, as its user sees it on the way out: the name that the shared
// hosts and services put before their messages (xjclient and picpack both run on them), and the
// exit statuses that every program and host ends with.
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

// Ends the program with `status`, the way std::exit does.
[[noreturn]] void Exit(ExitStatus status);

// The name messages start with ("name: ..."); until a program sets it, the name it was started by.
void SetProgramName(std::string name);
const std::string& ProgramName();

}  // namespace platform
