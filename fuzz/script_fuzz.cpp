// libFuzzer target: any bytes as a headless script. Parsing either gives commands whose values lie
// in their ranges or names the bad line, which must be one of the text's lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const platform::ParsedScript parsed = platform::ParseScript(text);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (parsed.error && (parsed.error->line < 1 || parsed.error->line > lines)) std::abort();
  for (const platform::ScriptCommand& command : parsed.commands) {
    if (command.x < 0 || command.x > 639 || command.y < 0 || command.y > 479) std::abort();
    if (command.ms < 0 || command.line < 1 || command.line > lines) std::abort();
  }
  return 0;
}
