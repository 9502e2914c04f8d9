#include "server/options.h"

#include <cstdlib>

#include "server/game.h"

namespace qsrv {
namespace {

std::optional<double> Number(const std::string& text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args) {
  ProgramOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::string* value = i + 1 < args.size() ? &args[i + 1] : nullptr;
    auto number = [&](double low, double high) -> std::optional<double> {
      if (!value) return std::nullopt;
      ++i;
      return Number(*value, low, high);
    };
    if (arg == "--stdio") {
      o.stdio = true;
    } else if (arg == "--name" && value) {
      o.name = *value;
      ++i;
    } else if (arg == "--listen" && value) {
      o.listen = *value;
      ++i;
    } else if (arg == "--fen" && value) {
      o.fen = *value;
      ++i;
    } else if (arg == "--games" && value) {
      o.games_file = *value;
      ++i;
    } else if (arg == "--perft") {
      const auto n = number(0, 12);
      if (!n) return std::nullopt;
      o.perft = static_cast<int>(*n);
    } else if (arg == "--max-users") {
      const auto n = number(1, 10000);
      if (!n) return std::nullopt;
      o.server.max_users = static_cast<int>(*n);
    } else if (arg == "--minutes") {
      const auto n = number(0.02, kMaxMinutes);
      if (!n) return std::nullopt;
      o.server.base_ms = static_cast<int64_t>(*n * 60000);
    } else if (arg == "--increment") {
      const auto n = number(0, 600);
      if (!n) return std::nullopt;
      o.server.increment_ms = static_cast<int64_t>(*n) * 1000;
    } else if (arg == "--exhibitions") {
      const auto n = number(0, 20);
      if (!n) return std::nullopt;
      o.server.exhibitions = static_cast<int>(*n);
    } else if (arg == "--exhibition-seconds") {
      const auto n = number(0.05, 3600);
      if (!n) return std::nullopt;
      o.server.exhibition_move_ms = static_cast<int64_t>(*n * 1000);
    } else {
      return std::nullopt;
    }
  }
  if (static_cast<int>(o.stdio) + o.listen.has_value() + o.perft.has_value() != 1)
    return std::nullopt;
  return o;
}

}  // namespace qsrv
