// qsrv: the practice server. Reads its options, then serves standard input and output, or
// TCP, or counts perft paths.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "server/io_loop.h"
#include "server/perft.h"
#include "server/pgn.h"
#include "server/server.h"

namespace {

constexpr const char* kUsage =
    "Usage: qsrv --stdio [--name NAME] [options]\n"
    "       qsrv --listen [ADDR:]PORT [--max-users N] [options]\n"
    "       qsrv --perft DEPTH [--fen FEN]\n"
    "Options: --games FILE (stored games in PGN instead of the built-in ones)\n"
    "         --minutes M --increment S (the clocks of new games; 30 and 10)\n"
    "         --exhibitions N (games kept running to watch; 2)\n"
    "         --exhibition-seconds S (the average pause between their moves; 4)\n";

struct Options {
  bool stdio = false;
  std::optional<std::string> name;
  std::optional<std::string> listen;
  std::optional<int> perft;
  std::string fen{qsrv::kInitialFen};
  std::optional<std::string> games_file;
  qsrv::ServerOptions server;
};

std::optional<double> Number(const char* text, double low, double high) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= low && value <= high)) return std::nullopt;
  return value;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto number = [&](double low, double high) -> std::optional<double> {
      if (!value) return std::nullopt;
      ++i;
      return Number(value, low, high);
    };
    if (arg == "--stdio") {
      o.stdio = true;
    } else if (arg == "--name" && value) {
      o.name = value;
      ++i;
    } else if (arg == "--listen" && value) {
      o.listen = value;
      ++i;
    } else if (arg == "--fen" && value) {
      o.fen = value;
      ++i;
    } else if (arg == "--games" && value) {
      o.games_file = value;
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
      const auto n = number(0.02, qsrv::kMaxMinutes);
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

int RunPerft(const Options& o) {
  auto pos = qsrv::Position::FromFen(o.fen);
  if (!pos) {
    std::fprintf(stderr, "qsrv: not a position: %s\n", o.fen.c_str());
    return 2;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(qsrv::Perft(*pos, *o.perft)));
  return 0;
}

std::optional<std::vector<qsrv::StoredGame>> LoadGames(const Options& o) {
  std::string text(qsrv::BuiltInGames());
  if (o.games_file) {
    std::ifstream in(*o.games_file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qsrv: cannot read %s\n", o.games_file->c_str());
      return std::nullopt;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  qsrv::PgnReport report = qsrv::ReadPgn(text);
  if (report.rejected)
    std::fprintf(stderr, "qsrv: %d stored games left out for moves that are not legal\n",
                 report.rejected);
  return std::move(report.games);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = ParseOptions(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options->perft) return RunPerft(*options);
  auto games = LoadGames(*options);
  if (!games) return 1;
  ::signal(SIGPIPE, SIG_IGN);

  qsrv::WakePipe wake;
  qsrv::EngineService engine([&wake] { wake.Notify(); });
  qsrv::Server server(options->server, std::move(*games), NowMs, engine);
  qsrv::IoLoop loop(server, wake);
  if (options->stdio) {
    loop.AddStdio(options->name.value_or("guest"));
  } else {
    std::string error;
    if (!loop.Listen(*options->listen, error)) {
      std::fprintf(stderr, "qsrv: cannot listen on %s\n", error.c_str());
      return 1;
    }
    std::printf("qsrv: listening on port %d\n", loop.ListeningPort());
    std::fflush(stdout);
  }
  loop.Run();
  return 0;
}
