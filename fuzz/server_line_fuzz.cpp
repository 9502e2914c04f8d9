// libFuzzer target: any bytes as one server line, cut at its first zero as the collector's text
// would be. The reader alone, with no display: a form's fields must be what its scan can give.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/server_line.h"

namespace {

bool Terminated(const char* field, size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* line = text.c_str();
  const ServerLine l = ReadServerLine(line);
  if (!Terminated(l.red, sizeof l.red) || !Terminated(l.black, sizeof l.black) ||
      !Terminated(l.move, sizeof l.move))
    std::abort();
  const size_t length = std::strlen(line);
  switch (l.form) {
    case LineForm::kResult:
      if (l.result_at > length || (line[5] < '0' || line[5] > '9')) std::abort();
      break;
    case LineForm::kReplay:
      if (line[0] != '(' || l.move[0] == '\0') std::abort();
      break;
    case LineForm::kCreated:
    case LineForm::kMove:
    case LineForm::kAdded:
      if (l.move[0] == '\0' || l.red[0] == '\0' || l.black[0] == '\0') std::abort();
      break;
    case LineForm::kRemoved:
      if (std::strncmp(line, "observe:", 8) != 0) std::abort();
      break;
    case LineForm::kLook:
      if (std::strncmp(line, "look:", 5) != 0) std::abort();
      break;
    default:
      break;
  }
  if (length > server_line::kLineLength && KeptWhole(l, length)) std::abort();
  return 0;
}
