// qsrv's command line: which of its three runs it is (one user on standard input and output,
// TCP users, or a perft count), and the clocks, users and stored games the server starts with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine/engine_host.h"
#include "server/rules/position.h"
#include "server/server.h"

namespace qsrv {

// What the command line asks for; exactly one of stdio, listen, perft and uci is set, unless help
// is.
struct ProgramOptions {
  bool help = false;     // --help: the usage on standard output, and nothing else
  bool version = false;  // --version: kVersion on standard output, and nothing else
  bool stdio = false;
  std::optional<std::string> name;    // the standard-input user's name, asked for when absent
  std::optional<std::string> listen;  // "[ADDR:]PORT"
  std::optional<std::string> tls_cert, tls_key;  // both or neither; only with listen
  std::optional<int> perft;                      // the depth to count to
  std::string fen{kInitialFen};
  std::optional<std::string> games_file;  // stored games in PGN instead of the built-in ones
  // The database; none: --listen's in the user's data folder, nothing kept for --stdio.
  std::optional<std::string> db_file;
  ServerOptions server;
  bool max_users_given = false;  // else the default, lowered to what the open-file limit allows
  int64_t handshake_ms = 3000;   // a TLS handshake not finished by then ends its connection
  // The address the browser bridge connects from (it names its users' addresses), or "".
  std::string bridge_address;
  std::vector<std::string> engine_command;  // an outside UCI engine's words; none: built-in
  std::vector<EngineHost> engine_hosts;     // UCI engines served over the network
  std::string engine_ca;                    // trusted for tls: hosts; empty: the system's store
  int engine_threads = 0;                   // searches at once; 0: one per core
  int login_workers = 0;  // passwords hashed at once; 0: PasswordWorkersFor the machine
  bool uci = false;       // --uci: the built-in engine speaks UCI on standard input and output
};

// The most --max-users takes: far more than one machine's memory and ports serve.
constexpr int kMostUsers = 1'000'000;

// Shown on standard output for --help, and on standard error, with status 2, for any command
// line that is not understood.
constexpr std::string_view kProgramUsage =
    "Usage: qsrv --stdio [--name NAME] [options]\n"
    "       qsrv --listen [ADDR:]PORT [--max-users N] [--max-per-address N]\n"
    "            [--idle-timeout SECONDS] [--tls-cert FILE --tls-key KEY] [options]\n"
    "            (ADDR: IPv4, or IPv6 in brackets, [::] for every address; by\n"
    "            default loopback, 127.0.0.1 and ::1)\n"
    "       qsrv --perft DEPTH [--fen FEN]\n"
    "       qsrv --uci [--rules asian|check] (the built-in engine speaks UCI on\n"
    "            standard input and output, for another qsrv's --engine tcp:)\n"
    "       qsrv --help | --version\n"
    "TLS:     --tls-cert FILE --tls-key KEY (serve TLS only: the certificate chain\n"
    "           and its private key, PEM; without them an ADDR other than loopback\n"
    "           gets a warning, as passwords would cross the network in the clear)\n"
    "Options: --games FILE (stored games in PGN instead of the built-in ones)\n"
    "         --db FILE (accounts and games; :memory: keeps nothing; by default\n"
    "           --listen keeps $XDG_DATA_HOME/qsrv/qsrv.db, --stdio nothing)\n"
    "         --admin NAME (a registered name that may announce, kick, ban and\n"
    "           mute; again for each)\n"
    "         --reconnect-seconds S (for a dropped player to come back; 60)\n"
    "         --minutes M --increment S (the clocks of new games; 30 and 10)\n"
    "         --rules asian|check (a third repetition is lost by perpetual check,\n"
    "           and with asian, the default, by perpetual chase too; else drawn)\n"
    "         --move-limit N (a draw after N moves a side without a capture, 0 for\n"
    "           none; 60)\n"
    "         --exhibitions N (games kept running to watch; 2)\n"
    "         --exhibition-seconds S (the average pause between their moves; 4)\n"
    "         --engine COMMAND (a UCI xiangqi engine, fairy-stockfish say, plays and\n"
    "           analyses for the built-in one; words split on blanks, no shell)\n"
    "         --engine tcp:HOST:PORT[/N] | tls:HOST:PORT[/N] (an engine host: a UCI\n"
    "           engine served over the network, qsrv --uci say, N searches at once,\n"
    "           1 by default; again for each host; searches go where most room is)\n"
    "         --engine-ca FILE (for tls: hosts, trust the certificates in FILE, PEM,\n"
    "           instead of the system's store)\n"
    "         --engine-threads N (searches at once on this machine; the cores, and\n"
    "           at most them)\n"
    "         --login-workers N (passwords hashed or checked at once, 64 MiB each;\n"
    "           by default the cores the engine leaves, at least a quarter, 1 to 8)\n"
    "         --analysis-ms MS (the engine's time a position when it analyses a\n"
    "           game; 250)\n"
    "         --max-per-address N (connections from one address at once, 0 for any;\n"
    "           8, and loopback counts as any other address)\n"
    "         --idle-timeout SECONDS (a user not in a game who sends nothing for\n"
    "           that long is disconnected, 0 for never; 3600)\n"
    "         --max-users N (users at once; 1000, or what the open files allow)\n"
    "         --login-seconds S (to give a name and password, 0 for ever; 20)\n"
    "         --handshake-seconds S (to finish a TLS handshake; 3)\n"
    "         --bridge ADDR (the loopback address a WebSocket bridge connects from:\n"
    "           its first line on each connection names its user's address)\n";

constexpr std::string_view kVersion = "qsrv 0.1.0\n";

// The arguments after the program's name; nullopt for an unknown option, a missing or
// out-of-range value, a second --engine COMMAND, or not exactly one of --stdio, --listen, --perft
// and --uci (--help and --version aside).
std::optional<ProgramOptions> ParseOptions(const std::vector<std::string>& args);

// Whether --listen's "[ADDR:]PORT" listens on loopback only (no ADDR, localhost or 127.x.x.x).
bool ListensOnLoopback(const std::string& listen);

}  // namespace qsrv
