// picpack's command line: the positional arguments of its usage line and the options of our own
// (--headless, --no-wait, --png FILE, --scale N, --help), which may stand anywhere and are taken
// out first.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/program/program.h"

namespace picpack {

// What picpack's command line asks for.
struct Options {
  std::vector<std::string> args;  // source, data file, copy, and anything after them
  bool headless = false;
  bool no_wait = false;
  std::optional<std::string> png;  // where the preview goes as PNG, once it is complete
  int scale = 0;                   // window scale; 0 leaves the host's default
};

// A command line that ends the run before anything is read or made: --help (the usage with every
// option, for standard output, status 0) or an option that is unknown, lacks its value or has a bad
// one (what is wrong and the usage, for standard error, status 2).
struct EarlyExit {
  platform::ExitStatus status;
  std::string text;
};

// The three usage lines shown for fewer than two arguments, on standard output with status 1.
constexpr char kUsage[] =
    "Usage: picpack src.asc dest.dat [out.asc]\n"
    "-- The first two arguments are required. \n"
    "-- The third one is optional. \n";

std::variant<Options, EarlyExit> ParseOptions(int argc, const char* const* argv);

// Whether `path` names the same file as `other`: another name of the same file, or, while either
// does not exist yet, the same place once both paths are made absolute and normal.
bool NamesSameFile(const std::string& path, const std::string& other);

}  // namespace picpack
