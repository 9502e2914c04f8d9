// qsrv: the practice server. Reads its options, then serves standard input and output, or
// TCP, or counts perft paths, or serves the built-in engine over UCI.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/engine/uci_serve.h"
#include "server/net/fd_limit.h"
#include "server/net/io_loop.h"
#include "server/net/tls.h"
#include "server/options.h"
#include "server/rules/perft.h"
#include "server/rules/pgn.h"
#include "server/server.h"
#include "server/store/database.h"
#include "server/store/password_worker.h"

namespace {

// A bad FEN gives status 2, as a bad command line does. The count alone goes to standard output,
// so that a script can read it.
int RunPerft(const qsrv::ProgramOptions& options) {
  std::string error;
  auto pos = qsrv::Position::FromFen(options.fen, error);
  if (!pos) {
    std::fprintf(stderr, "qsrv: not a xiangqi position (%s): %s\n", error.c_str(),
                 options.fen.c_str());
    return 2;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(qsrv::Perft(*pos, *options.perft)));
  return 0;
}

// Only a file that cannot be opened gives nullopt, which ends the program. Games with illegal
// moves are counted on standard error and the rest are served.
std::optional<std::vector<qsrv::StoredGame>> LoadGames(const qsrv::ProgramOptions& options) {
  std::string text(qsrv::BuiltInGames());
  if (options.games_file) {
    std::ifstream in(*options.games_file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "qsrv: cannot read %s\n", options.games_file->c_str());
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
  // The move is written out because a member of a local variable is not moved by itself on return;
  // without it every game would be copied.
  return std::move(report.games);
}

// The database --listen keeps when none is given: $XDG_DATA_HOME/qsrv/qsrv.db, or the same
// under ~/.local/share; its folders are made. Empty, with the reason, when there is no home.
std::string DefaultDatabase(std::string& error) {
  std::filesystem::path folder;
  // A variable that is set but empty counts as unset; otherwise the folder would be relative to
  // the current directory.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    folder = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::filesystem::path(home) / ".local" / "share";
  } else {
    error = "neither XDG_DATA_HOME nor HOME is set; give --db FILE";
    return {};
  }
  folder /= "qsrv";
  // With an error code the call reports failure here instead of throwing, and folders that already
  // exist are no error.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = folder.string() + ": " + ec.message();
    return {};
  }
  return (folder / "qsrv.db").string();
}

// Set by SIGTERM, SIGINT and SIGHUP; the handler also pokes the wake pipe so that poll returns.
volatile std::sig_atomic_t stop_requested = 0;
// Global because a signal handler is given nothing but the signal's number; null until
// CatchStopSignals runs.
qsrv::WakePipe* wake_for_signals = nullptr;

// The flag is set before the pipe is written, so that the loop finds it set when it wakes.
void OnStopSignal(int) {
  stop_requested = 1;
  if (wake_for_signals) wake_for_signals->Notify();
}

// The pipe is stored before the handlers are installed, so a signal that comes at once can already
// wake the loop. The empty braces leave sa_flags at zero, without SA_RESTART.
void CatchStopSignals(qsrv::WakePipe& wake) {
  wake_for_signals = &wake;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Freed memory kept for reuse rather than given back to the system.
constexpr int kKeptFreeMemory = 16 << 20;

// Milliseconds on a clock that never goes back, even when the system's time is changed. Its
// starting point is arbitrary, so only differences between two readings mean anything.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = qsrv::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fwrite(qsrv::kProgramUsage.data(), 1, qsrv::kProgramUsage.size(), stderr);
    return 2;
  }
  if (options->help || options->version) {
    const std::string_view text = options->help ? qsrv::kProgramUsage : qsrv::kVersion;
    const bool written =
        std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  if (options->perft) return RunPerft(*options);
  if (options->uci) {
    ::signal(SIGPIPE, SIG_IGN);
    const std::string_view version = qsrv::kVersion;
    return qsrv::ServeUci(STDIN_FILENO, STDOUT_FILENO, options->server.rules.repetition,
                          version.substr(0, version.find('\n')))
               ? 0
               : 1;
  }
  // SQLite makes its page cache anew for each of the writer's transactions and frees it after:
  // given back to the system each time, it costs the writer's thread more than the writes do
  // (each return is a TLB flush on every core that runs a thread of qsrv's).
  ::mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
  auto games = LoadGames(*options);
  if (!games) return 1;
  ::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<qsrv::Database> db;
  if (options->db_file || options->listen) {
    std::string error;
    const std::string path = options->db_file ? *options->db_file : DefaultDatabase(error);
    if (!path.empty()) {
      auto opened = qsrv::Database::Open(path);
      if (opened)
        db = std::move(*opened);
      else
        error = opened.Failure().message;
    }
    if (!db) {
      std::fprintf(stderr, "qsrv: cannot use the database %s\n", error.c_str());
      return 1;
    }
  }

  qsrv::WakePipe wake;
  CatchStopSignals(wake);
  qsrv::EngineSettings engine_settings{options->engine_threads, options->engine_command, {}};
  engine_settings.hosts = options->engine_hosts;
  engine_settings.ca_file = options->engine_ca;
  qsrv::EngineService engine([&wake] { wake.Notify(); }, std::move(engine_settings));
  qsrv::ServerOptions server_options = options->server;
  // Each outside engine process holds a socket to it, and so does each search an engine host
  // takes at once (and the one that probes a host left out).
  int engines = options->engine_command.empty() ? 0 : engine.PoolSize();
  for (const qsrv::EngineHost& host : options->engine_hosts) engines += host.capacity + 1;
  if (!options->max_users_given)
    server_options.max_users = qsrv::UsersTheLimitAllows(server_options.max_users, engines);
  const unsigned cores = std::thread::hardware_concurrency();
  server_options.login_workers =
      options->login_workers > 0
          ? options->login_workers
          : qsrv::PasswordWorkersFor(cores, qsrv::PoolSizeFor(options->engine_threads, cores));
  // The one user of standard input holds no place that anyone else could want.
  if (options->stdio) server_options.login_ms = server_options.idle_ms = 0;
  if (options->games_file)
    server_options.collection =
        "games from " + std::filesystem::path(*options->games_file).filename().string();
  // The database is written on a thread of its own, which wakes the loop with each result.
  qsrv::Server server(server_options, std::move(*games), NowMs, engine, db.get(),
                      [&wake] { wake.Notify(); });
  std::unique_ptr<qsrv::TlsServer> tls;  // outlives the loop, which serves with it
  qsrv::IoLoop loop(server, wake,
                    {server_options.max_per_address,
                     std::chrono::milliseconds(options->handshake_ms), options->bridge_address});
  loop.StopWhen(&stop_requested);
  if (options->stdio) {
    loop.AddStdio(options->name.value_or("guest"));
  } else {
    std::string error;
    if (!qsrv::MakeRoomForUsers(server_options.max_users, engines, error)) {
      std::fprintf(stderr, "qsrv: %s\n", error.c_str());
      return 1;
    }
    if (options->tls_cert) {
      tls = qsrv::TlsServer::Load(*options->tls_cert, *options->tls_key, error);
      if (!tls) {
        std::fprintf(stderr, "qsrv: cannot serve TLS: %s\n", error.c_str());
        return 1;
      }
      loop.ServeTls(*tls);
    }
    if (!loop.Listen(*options->listen, error)) {
      std::fprintf(stderr, "qsrv: cannot listen on %s\n", error.c_str());
      return 1;
    }
    if (!tls && !qsrv::ListensOnLoopback(*options->listen))
      std::fprintf(stderr,
                   "qsrv: warning: listening on %s without TLS (--tls-cert, --tls-key): passwords "
                   "would cross the network in the clear\n",
                   options->listen->c_str());
    // The port last, on a line of its own: scripts and tests take it from the line's end.
    std::printf("qsrv: room for %d users at once\n", server_options.max_users);
    std::printf("qsrv: listening on port %d\n", loop.ListeningPort());
    std::fflush(stdout);
  }
  const bool served = loop.Run();
  server.SettleWrites();
  // Games were lost to the disk: the log says how much, and the status that something failed.
  if (db && db->FailedWrites() > 0) {
    std::fprintf(stderr, "qsrv: %d writes to the database failed while it ran\n",
                 db->FailedWrites());
    return 1;
  }
  return served ? 0 : 1;
}
