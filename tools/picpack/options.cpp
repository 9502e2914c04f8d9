#include "tools/picpack/options.h"

#include <cstdlib>
#include <filesystem>

namespace picpack {

Options ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--no-wait") {
      options.no_wait = true;
    } else if (arg == "--png" && i + 1 < argc) {
      options.png = argv[++i];
    } else if (arg == "--scale" && i + 1 < argc) {
      options.scale = std::atoi(argv[++i]);
    } else {
      options.args.push_back(arg);
    }
  }
  return options;
}

bool NamesSameFile(const std::string& path, const std::string& source) {
  // The source is open, so it exists; a path that does not exist yet cannot be it.
  std::error_code error;
  return std::filesystem::equivalent(path, source, error);
}

}  // namespace picpack
