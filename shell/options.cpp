/*
 * Turns the arguments into either a filled Options or an EarlyExit that carries the text and
 * status to end with, and prints nothing itself. Parsing goes left to right and stops at the first
 * problem; rules that tie options together are checked once all arguments are read. The remaining
 * functions work on the result: one settles the reconnect policy, and two find the practice server
 * and build the line that starts it. The caller stores that line in the options after parsing, so
 * it never meets the check that refuses --practice with --line.
 */
#include "shell/options.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

namespace {

// The help text and the --scale error message spell this limit out, so all three change together.
constexpr int kMostScale = 8;
constexpr int kMostTimeoutS = 24 * 60 * 60;

constexpr char kUsage[] =
    "Usage: xjclient [OPTION]...\n"
    "A terminal and graphical client for playing and watching xiangqi on a game server reached "
    "over a\n"
    "serial line. Settings of the line are read from xj.cfg in the current directory.\n"
    "\n"
    "  --line SPEC        the configured port's line: a device path, tcp:HOST:PORT, "
    "tls:HOST:PORT,\n"
    "                     exec:COMMAND or replay:FILE[@SPEED] (a recording, SPEED times its "
    "pace, 0 at\n"
    "                     once)\n"
    "  --tls-ca FILE      trust the certificates in FILE (PEM) for a tls: line, not the "
    "system's\n"
    "  --practice         connect to the practice server qsrv, started through exec:\n"
    "  --headless         run without a window\n"
    "  --script FILE      take keys and pointer actions from FILE (implies --headless)\n"
    "  --timeout SECONDS  end a headless run with status 3 after SECONDS (default 60)\n"
    "  --scale N          scale of the window, 1 to 8 (default 2)\n"
    "  --no-mouse         start without a pointing device\n"
    "  --record FILE      record what the line sends in FILE (ttyrec format)\n"
    "  --pgn FILE         append each game followed in client mode to FILE as PGN\n"
    "  --name NAME        the user's name on the server: its games as black start with\n"
    "                     black at the bottom\n"
    "  --reconnect        open a failed line again (the default for tcp:, tls: and --practice)\n"
    "  --no-reconnect     leave a failed line down\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n";

constexpr char kVersion[] = "xjclient 0.1.0\n";

// The problem comes first and the whole help after it; the kUsage status makes main write both to
// standard error.
EarlyExit Usage(const std::string& problem) {
  return {platform::ExitStatus::kUsage, "xjclient: " + problem + "\n" + kUsage};
}

// The whole text must be a decimal number within min and max. Text such as "12x" stops short of
// the end, "+5" or a leading space does not parse, and a value too big for int sets ec; each gives
// nullopt.
std::optional<int> Number(const std::string& text, int min, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    return std::nullopt;
  }
  return value;
}

bool Executable(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::variant<Options, EarlyExit> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  bool timeout_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Taking the value moves i past it, so the loop does not read it as an option. Whatever
    // follows is taken, even if it starts with dashes: "--name --help" gives the name "--help".
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (arg == "--help") return EarlyExit{platform::ExitStatus::kOk, kUsage};
    if (arg == "--version") return EarlyExit{platform::ExitStatus::kOk, kVersion};
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--practice") {
      options.practice = true;
    } else if (arg == "--no-mouse") {
      options.no_mouse = true;
    } else if (arg == "--reconnect" || arg == "--no-reconnect") {
      const bool on = arg == "--reconnect";
      // Repeating the same choice is harmless; only the opposite one is refused.
      if (options.reconnect && *options.reconnect != on)
        return Usage("--reconnect and --no-reconnect contradict each other");
      options.reconnect = on;
    } else if (arg == "--line" || arg == "--script" || arg == "--timeout" || arg == "--scale" ||
               arg == "--record" || arg == "--pgn" || arg == "--name" || arg == "--tls-ca") {
      const std::string* text = value();
      if (text == nullptr) return Usage(arg + " needs a value");
      if (arg == "--line") {
        if (text->empty()) return Usage("--line needs a device, tcp:HOST:PORT or exec:COMMAND");
        options.line = *text;
      } else if (arg == "--name") {
        if (text->empty()) return Usage("--name needs a name");
        options.name = *text;
      } else if (arg == "--record" || arg == "--pgn" || arg == "--tls-ca") {
        if (text->empty()) return Usage(arg + " needs a file name");
        (arg == "--record" ? options.record
         : arg == "--pgn"  ? options.pgn
                           : options.tls_ca) = *text;
      } else if (arg == "--script") {
        options.script = *text;
        options.headless = true;
      } else if (arg == "--timeout") {
        auto seconds = Number(*text, 1, kMostTimeoutS);
        if (!seconds) return Usage("--timeout takes a number of seconds");
        options.timeout_s = *seconds;
        // Kept apart from timeout_s, whose default of 60 looks the same as a given 60.
        timeout_given = true;
      } else {
        auto scale = Number(*text, 1, kMostScale);
        if (!scale) return Usage("--scale takes a number from 1 to 8");
        options.scale = *scale;
      }
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // Checked after the loop, so the order of the options does not matter: --timeout may come before
  // the --script that implies --headless.
  if (options.practice && options.line) return Usage("--practice and --line both name the line");
  if (options.tls_ca && !(options.line && options.line->starts_with("tls:")))
    return Usage("--tls-ca is for a tls: line");
  if (timeout_given && !options.headless) return Usage("--timeout is for headless runs");
  return options;
}

platform::Reconnect ReconnectPolicy(const Options& options) {
  // An explicit choice wins; an empty optional means neither option was given.
  if (options.reconnect)
    return *options.reconnect ? platform::Reconnect::kAlways : platform::Reconnect::kNever;
  return options.practice ? platform::Reconnect::kAlways : platform::Reconnect::kNetworkLines;
}

std::optional<std::string> FindPracticeServer(const std::string& self) {
  const size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    // The slash is kept: "/opt/xj/xjclient" gives "/opt/xj/qsrv".
    const std::string beside = self.substr(0, slash + 1) + "qsrv";
    if (Executable(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  const std::string dirs = path;
  // The bound includes dirs.size() so that an empty last entry counts. For "/bin:" the second
  // round starts at 5, the size, and tries the current directory; start then becomes 6 and the
  // loop ends.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (Executable(dir + "/qsrv")) return dir + "/qsrv";
    start = end + 1;
  }
  return std::nullopt;
}

namespace {

// The shell must see `word` as one word whatever it holds.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string PracticeLine(const std::string& path, const std::string& user) {
  // The shell hands its place to the server, so the line's own child is the server itself.
  return "exec:exec " + Quoted(path) + " --stdio --name " + Quoted(user);
}
