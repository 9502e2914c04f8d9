// libFuzzer target: any bytes as one server line, cut at its first zero as the collector's text
// would be. The reader alone, with no display: a form's fields must be what its scan can give.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/server_line.h"

namespace {

bool Terminated(const char* field, size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

// The first word is read after any blanks, as the scan reads it.
bool StartsWithWord(const char* line, const char* word) {
  while (std::isspace(static_cast<unsigned char>(*line))) ++line;
  return std::strncmp(line, word, std::strlen(word)) == 0;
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
      if (!StartsWithWord(line, "observe:")) std::abort();
      break;
    case LineForm::kLook:
      if (!StartsWithWord(line, "look:")) std::abort();
      break;
    default:
      break;
  }
  if (length > server_line::kLineLength && KeptWhole(l, length)) std::abort();
  return 0;
}
