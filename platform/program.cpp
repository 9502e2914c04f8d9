/*
 * Keeps the program's name in a function-local static, built on first use, so other files' static
 * constructors can already ask for it.
 */
#include "platform/program.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

std::string& Name() {
  static std::string name = program_invocation_short_name;
  return name;
}

}  // namespace

void Exit(ExitStatus status) {
  std::exit(ExitCode(status));
}

void SetProgramName(std::string name) {
  Name() = std::move(name);
}

const std::string& ProgramName() {
  return Name();
}

}  // namespace platform
