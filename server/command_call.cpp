/*
 * Builds the answer to a misused command from its table row.
 */
#include "server/command_call.h"

namespace qsrv {

std::string UsageLine(const Command& command, std::string_view details) {
  return "Usage: " + std::string(command.usage) + std::string(details);
}

}  // namespace qsrv
