/*
 * Walks the arguments once from left to right; the first --help or bad option ends the walk with
 * the text to print, and whatever follows it is not looked at. The rest collects in an Options,
 * where a repeated option replaces its earlier value. The path comparison stands apart from the
 * parsing and asks the file system instead.
 */
#include "tools/picpack/options.h"

#include <charconv>
#include <filesystem>

namespace picpack {
namespace {

constexpr int kMostScale = 8;

constexpr char kOptions[] =
    "Options, anywhere on the line:\n"
    "  --headless   no window: the pieces are drawn off screen and no key is waited for\n"
    "  --no-wait    end as soon as the file is written instead of waiting for a key\n"
    "  --png FILE   write the preview as a PNG file once it is complete\n"
    "  --scale N    window scale, 1 to 8 (default 2)\n"
    "  --help       show this help and exit\n";

EarlyExit Usage(const std::string& problem) {
  return {platform::ExitStatus::kUsage,
          "picpack: " + problem + "\n" + std::string(kUsage) + kOptions};
}

std::optional<int> Number(const std::string& text, int min, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "4x" parses as 4 but stops before the x. Empty text
  // already fails in from_chars.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return std::nullopt;
  return value;
}

}  // namespace

std::variant<Options, EarlyExit> ParseOptions(int argc, const char* const* argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help")
      return EarlyExit{platform::ExitStatus::kOk, std::string(kUsage) + kOptions};
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--no-wait") {
      options.no_wait = true;
    } else if (arg == "--png" || arg == "--scale") {
      if (i + 1 == argc) return Usage(arg + " needs a value");
      // The next argument is the value even when it starts with dashes, so "--png --headless"
      // names a file called --headless.
      const std::string value = argv[++i];
      if (arg == "--png") {
        if (value.empty()) return Usage("--png needs a file name");
        options.png = value;
      } else {
        const auto scale = Number(value, 1, kMostScale);
        if (!scale) return Usage("--scale takes a number from 1 to 8");
        options.scale = *scale;
      }
    } else if (arg.starts_with("--")) {
      return Usage("unknown option " + arg);
    } else {
      options.args.push_back(arg);
    }
  }
  return options;
}

bool NamesSameFile(const std::string& path, const std::string& other) {
  namespace fs = std::filesystem;
  std::error_code error_a, error_b;
  // Two existing files are compared by identity, so a link and its target count as the same.
  if (fs::exists(path, error_a) && fs::exists(other, error_b))
    return fs::equivalent(path, other, error_a);
  // A missing file has no identity yet, so the spelling decides: "out.dat" and "./out.dat" resolve
  // to one absolute path.
  const fs::path a = fs::weakly_canonical(fs::absolute(path, error_a), error_a);
  const fs::path b = fs::weakly_canonical(fs::absolute(other, error_b), error_b);
  return !error_a && !error_b && a == b;
}

}  // namespace picpack
