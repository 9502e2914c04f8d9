/*
 * Closes graphics mode before printing, then flushes the message and ends with the failure status.
 */
#include "platform/program/fatal.h"

#include <cstdio>

#include "platform/graphics/graphics.h"
#include "platform/program/program.h"

namespace platform {

void FailWithMessage(const char* message) {
  CloseGraph();
  std::fputs(message, stdout);
  std::fflush(stdout);
  Exit(ExitStatus::kFailure);
}

}  // namespace platform
