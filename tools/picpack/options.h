// picpack's command line: the positional arguments of its usage line and the options of our own
// (--headless, --no-wait, --png FILE, --scale N), which may stand anywhere and are taken out first.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace picpack {

// What picpack's command line asks for.
struct Options {
  std::vector<std::string> args;  // source, data file, copy, and anything after them
  bool headless = false;
  bool no_wait = false;
  std::optional<std::string> png;  // where the preview goes as PNG, once it is complete
  int scale = 0;                   // window scale; 0 leaves the host's default
};

Options ParseOptions(int argc, const char* const* argv);

// Whether `path` names the same file as `source` (the same path, or another name of the same file).
bool NamesSameFile(const std::string& path, const std::string& source);

}  // namespace picpack
