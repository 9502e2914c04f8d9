/*
 * Reads the argument list in one left-to-right pass into a ProgramOptions, then checks that the
 * options fit together. A branch that takes a value also moves i past it, so the next round starts
 * at the following option. The first word or value that does not fit ends the parse with nullopt,
 * without telling the caller which one it was. A repeated option overwrites its earlier value,
 * except that administrators and engine hosts add up and a second engine command is refused. The
 * loopback test at the end works on the listen text alone and resolves no names.
 */
#include "server/options.h"

#include <cstdlib>

#include "server/engine/child_process.h"
#include "server/rules/game.h"
#include "server/text.h"

namespace qsrv {
namespace {

// The whole text has to be a number: strtod leaves end at the start for an empty or wordy text,
// and at the 's' for "10s". The range is written as a negated "inside" test so that "nan", which
// strtod accepts, is refused too, since every comparison with it is false.
std::optional<double> Number(const std::string& text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args) {
  ProgramOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Null at the last word. A branch that asks for a value then does not match, and the option
    // falls through to the final else as an error.
    const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
    // Moves i itself, so a branch that calls it must not advance i again, and must call it only
    // once. A missing and an out-of-range value look alike to the caller.
    auto number = [&](double low, double high) -> std::optional<double> {
      if (!value) return std::nullopt;
      ++i;
      return Number(*value, low, high);
    };
    if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--stdio") {
      options.stdio = true;
    } else if (arg == "--name" && value) {
      options.name = *value;
      ++i;
    } else if (arg == "--listen" && value) {
      options.listen = *value;
      ++i;
    } else if ((arg == "--tls-cert" || arg == "--tls-key") && value) {
      (arg == "--tls-cert" ? options.tls_cert : options.tls_key) = *value;
      ++i;
    } else if (arg == "--fen" && value) {
      options.fen = *value;
      ++i;
    } else if (arg == "--games" && value) {
      options.games_file = *value;
      ++i;
    } else if (arg == "--admin" && value) {
      if (!IsValidUserName(*value)) return std::nullopt;
      options.server.admins.push_back(*value);
      ++i;
    } else if (arg == "--db" && value) {
      options.db_file = *value;
      ++i;
    } else if (arg == "--reconnect-seconds") {
      const auto n = number(0, 24 * 3600);
      if (!n) return std::nullopt;
      // Multiplied before the cast, so fractions of a second count: 1.5 gives 1500 ms.
      options.server.reconnect_ms = static_cast<int64_t>(*n * 1000);
    } else if (arg == "--rules" && value) {
      if (*value == "asian")
        options.server.rules.repetition = RepetitionRule::kAsian;
      else if (*value == "check")
        options.server.rules.repetition = RepetitionRule::kCheck;
      else
        return std::nullopt;
      ++i;
    } else if (arg == "--move-limit") {
      const auto n = number(0, kMaxMoveLimit);
      // Refuses fractions: 60.5 becomes 60 when cast and no longer compares equal. The range check
      // has to come first, so that the cast fits an int.
      if (!n || *n != static_cast<int>(*n)) return std::nullopt;
      options.server.rules.move_limit = static_cast<int>(*n);
    } else if (arg == "--engine" && value && NamesEngineHost(*value)) {
      // This branch stands before the plain command one because both share the option name. A
      // value that names a host but does not parse is refused here, never tried as a command.
      const auto host = ParseEngineHost(*value);
      if (!host) return std::nullopt;
      options.engine_hosts.push_back(*host);
      ++i;
    } else if (arg == "--engine" && value) {
      // An empty command stands for "not given yet", which is why a value that splits into no
      // words is refused just below.
      if (!options.engine_command.empty()) return std::nullopt;
      options.engine_command = SplitCommand(*value);
      if (options.engine_command.empty()) return std::nullopt;
      ++i;
    } else if (arg == "--engine-ca" && value) {
      options.engine_ca = *value;
      ++i;
    } else if (arg == "--uci") {
      options.uci = true;
    } else if (arg == "--engine-threads") {
      const auto n = number(1, 4096);
      if (!n) return std::nullopt;
      options.engine_threads = static_cast<int>(*n);
    } else if (arg == "--login-workers") {
      const auto n = number(1, 64);
      if (!n || *n != static_cast<int>(*n)) return std::nullopt;
      options.login_workers = static_cast<int>(*n);
    } else if (arg == "--analysis-ms") {
      const auto n = number(10, 60'000);
      if (!n) return std::nullopt;
      options.server.analysis_ms = static_cast<int64_t>(*n);
    } else if (arg == "--perft") {
      const auto n = number(0, 12);
      if (!n) return std::nullopt;
      options.perft = static_cast<int>(*n);
    } else if (arg == "--max-users") {
      const auto n = number(1, kMostUsers);
      if (!n) return std::nullopt;
      options.server.max_users = static_cast<int>(*n);
      options.max_users_given = true;
    } else if (arg == "--login-seconds") {
      const auto n = number(0, 24 * 3600);
      if (!n) return std::nullopt;
      options.server.login_ms = static_cast<int64_t>(*n * 1000);
    } else if (arg == "--handshake-seconds") {
      const auto n = number(0.1, 600);
      if (!n) return std::nullopt;
      options.handshake_ms = static_cast<int64_t>(*n * 1000);
    } else if (arg == "--bridge" && value) {
      options.bridge_address = *value;
      ++i;
    } else if (arg == "--idle-timeout") {
      const auto n = number(0, 30 * 24 * 3600);
      if (!n) return std::nullopt;
      options.server.idle_ms = static_cast<int64_t>(*n) * 1000;
    } else if (arg == "--max-per-address") {
      const auto n = number(0, 10000);
      if (!n) return std::nullopt;
      options.server.max_per_address = static_cast<int>(*n);
    } else if (arg == "--minutes") {
      const auto n = number(0.02, kMaxMinutes);
      if (!n) return std::nullopt;
      // Minutes to milliseconds, fractions included: 0.5 gives 30000.
      options.server.base_ms = static_cast<int64_t>(*n * 60000);
    } else if (arg == "--increment") {
      const auto n = number(0, 600);
      if (!n) return std::nullopt;
      options.server.increment_ms = static_cast<int64_t>(*n) * 1000;
    } else if (arg == "--exhibitions") {
      const auto n = number(0, 20);
      if (!n) return std::nullopt;
      options.server.exhibitions = static_cast<int>(*n);
    } else if (arg == "--exhibition-seconds") {
      const auto n = number(0.05, 3600);
      if (!n) return std::nullopt;
      options.server.exhibition_move_ms = static_cast<int64_t>(*n * 1000);
    } else {
      return std::nullopt;
    }
  }
  // Asking for help or the version needs no run mode, so this return comes before the checks
  // below. The loop has still refused unknown words by now, even those after --help.
  if (options.help || options.version) return options;
  // Counts the modes asked for: none gives 0, --stdio with --uci gives 2, and both are refused.
  // The depth counts by being present, so --perft 0 is a mode as well.
  if (static_cast<int>(options.stdio) + options.listen.has_value() + options.perft.has_value() +
          options.uci !=
      1)
    return std::nullopt;
  if (options.tls_cert.has_value() != options.tls_key.has_value()) return std::nullopt;
  // Testing the certificate is enough, as the line above has made sure that the key comes with it.
  if (options.tls_cert && !options.listen) return std::nullopt;
  return options;
}

bool ListensOnLoopback(const std::string& listen) {
  // The last colon splits off the port, so "[::1]:5000" leaves "[::1]" and ":5000" leaves an empty
  // host, both loopback. A bare "5000" has no colon and counts as loopback too, while "[::]:5000"
  // does not.
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return true;
  const std::string host = listen.substr(0, colon);
  return host.empty() || host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

}  // namespace qsrv
