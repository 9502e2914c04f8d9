// qsrv's command line: which runs it accepts, where the values land, and its usage text.
#include <gtest/gtest.h>

#include "server/options.h"
#include "server/store/password_worker.h"

namespace qsrv {
namespace {

TEST(QsrvOptions, TableOfCommandLines) {
  // Accepting or refusing is all that is checked here; the values are checked by the tests below.
  // A row needs one kind of run: none, or two such as --stdio with --listen, is refused. Zero is a
  // real value for --increment, --exhibitions, --idle-timeout, --max-per-address,
  // --reconnect-seconds and --move-limit, but not for --max-users. Limits are inclusive:
  // --move-limit takes 1000 and refuses 1001.
  const struct {
    // The words after the program's name, which is not passed.
    std::vector<std::string> args;
    bool taken;
  } cases[] = {
      {{"--stdio"}, true},
      {{"--stdio", "--name", "alice", "--exhibitions", "0"}, true},
      {{"--listen", "0", "--max-users", "3"}, true},
      {{"--listen", "127.0.0.1:5000", "--minutes", "0.5", "--increment", "0"}, true},
      {{"--perft", "3"}, true},
      {{"--version"}, true},
      {{"--perft", "2", "--fen", "4k4/9/9/9/9/9/9/9/9/4K4 w"}, true},
      {{"--stdio", "--games", "my.pgn", "--exhibition-seconds", "0.05"}, true},
      {{}, false},
      {{"--stdio", "--listen", "0"}, false},
      {{"--stdio", "--perft", "1"}, false},
      {{"--name", "alice"}, false},
      {{"--stdio", "--bogus"}, false},
      {{"--stdio", "--name"}, false},
      {{"--listen"}, false},
      {{"--perft"}, false},
      {{"--perft", "13"}, false},
      {{"--perft", "2x"}, false},
      {{"--perft", ""}, false},
      {{"--stdio", "--max-users", "0"}, false},
      {{"--stdio", "--minutes", "0.01"}, false},
      {{"--stdio", "--minutes", "541"}, false},
      {{"--stdio", "--increment", "601"}, false},
      {{"--stdio", "--exhibitions", "21"}, false},
      {{"--stdio", "--exhibition-seconds", "0.01"}, false},
      {{"--stdio", "--minutes", "nan"}, false},
      {{"--listen", "0.0.0.0:5000", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, true},
      {{"--listen", "0", "--tls-cert", "c.pem"}, false},
      {{"--listen", "0", "--tls-key", "k.pem"}, false},
      {{"--listen", "0", "--tls-cert", "c.pem", "--tls-key"}, false},
      {{"--stdio", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, false},
      {{"--help"}, true},
      {{"--listen", "0", "--help"}, true},
      {{"--listen", "0", "--idle-timeout", "0", "--max-per-address", "0"}, true},
      {{"--listen", "0", "--idle-timeout", "-1"}, false},
      {{"--listen", "0", "--idle-timeout"}, false},
      {{"--listen", "0", "--max-per-address", "10001"}, false},
      {{"--listen", "0", "--max-per-address", "two"}, false},
      {{"--listen", "0", "--db", ":memory:", "--reconnect-seconds", "0"}, true},
      {{"--listen", "0", "--db"}, false},
      {{"--listen", "0", "--reconnect-seconds", "-1"}, false},
      {{"--listen", "0", "--reconnect-seconds", "86401"}, false},
      {{"--listen", "0", "--admin", "root", "--admin", "ann"}, true},
      {{"--listen", "0", "--admin"}, false},
      {{"--listen", "0", "--admin", "not a name"}, false},
      {{"--listen", "0", "--rules", "check", "--move-limit", "0"}, true},
      {{"--listen", "0", "--rules", "asian", "--move-limit", "1000"}, true},
      {{"--listen", "0", "--rules", "chinese"}, false},
      {{"--listen", "0", "--rules"}, false},
      {{"--listen", "0", "--move-limit", "1001"}, false},
      {{"--listen", "0", "--move-limit", "-1"}, false},
      {{"--listen", "0", "--move-limit", "40.5"}, false},
  };
  for (const auto& c : cases) {
    // Joined only for the failure message, so that a failing row can be found in the table. The
    // row with no arguments shows as an empty text.
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    EXPECT_EQ(ParseOptions(c.args).has_value(), c.taken) << shown;
  }
}

TEST(QsrvOptions, ValuesLandWhereTheyBelong) {
  // Times are given in minutes or seconds and stored in milliseconds: 1.5 minutes is 1.5 * 60 *
  // 1000 = 90,000, an increment of 3 seconds is 3,000, and half a second for an exhibition move is
  // 500.
  const auto listen =
      ParseOptions({"--listen", "localhost:0", "--max-users", "7", "--minutes", "1.5",
                    "--increment", "3", "--exhibitions", "1", "--exhibition-seconds", "0.5",
                    "--games", "g.pgn", "--idle-timeout", "90", "--max-per-address", "3"});
  // An assertion that stops the test, because the lines below read through the optional, which
  // must not be done when it is empty.
  ASSERT_TRUE(listen);
  EXPECT_FALSE(listen->stdio);
  EXPECT_EQ(listen->listen, "localhost:0");
  EXPECT_EQ(listen->games_file, "g.pgn");
  EXPECT_EQ(listen->server.max_users, 7);
  EXPECT_EQ(listen->server.base_ms, 90'000);
  EXPECT_EQ(listen->server.increment_ms, 3'000);
  EXPECT_EQ(listen->server.exhibitions, 1);
  EXPECT_EQ(listen->server.exhibition_move_ms, 500);
  // The same number as base_ms but from another unit: 90 seconds here, 1.5 minutes there.
  EXPECT_EQ(listen->server.idle_ms, 90'000);
  EXPECT_EQ(listen->server.max_per_address, 3);
  // Left empty when --db is not given, so that the caller can tell "not named" from a path and
  // choose the place itself.
  EXPECT_FALSE(listen->db_file);
  EXPECT_EQ(listen->server.reconnect_ms, 60'000);
  const auto kept = ParseOptions({"--listen", "0", "--db", "club.db", "--reconnect-seconds", "90"});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->db_file, "club.db");
  EXPECT_EQ(kept->server.reconnect_ms, 90'000);
  EXPECT_TRUE(kept->server.admins.empty());
  const auto admins = ParseOptions({"--listen", "0", "--admin", "root", "--admin", "Ann"});
  ASSERT_TRUE(admins);
  // --admin may be repeated: each name is added in the order given, with its capitals kept as
  // typed.
  EXPECT_EQ(admins->server.admins, (std::vector<std::string>{"root", "Ann"}));
  const auto rules = ParseOptions({"--listen", "0", "--rules", "check", "--move-limit", "40"});
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->server.rules.repetition, RepetitionRule::kCheck);
  EXPECT_EQ(rules->server.rules.move_limit, 40);

  const auto stdio = ParseOptions({"--stdio", "--name", "alice"});
  ASSERT_TRUE(stdio);
  EXPECT_TRUE(stdio->stdio);
  EXPECT_EQ(stdio->name, "alice");
  EXPECT_FALSE(stdio->games_file);
  // Without options the server keeps its own defaults.
  EXPECT_EQ(stdio->server.base_ms, ServerOptions{}.base_ms);
  // These two follow whatever ServerOptions holds, but the four defaults below are written as
  // numbers and names: changing one of those means changing it here too. The idle time is an hour,
  // 3600 seconds in milliseconds.
  EXPECT_EQ(stdio->server.exhibitions, ServerOptions{}.exhibitions);
  EXPECT_EQ(stdio->server.idle_ms, 3600 * 1000);
  EXPECT_EQ(stdio->server.max_per_address, 8);
  EXPECT_EQ(stdio->server.rules.repetition, RepetitionRule::kAsian);
  EXPECT_EQ(stdio->server.rules.move_limit, 60);

  // --fen comes before the --perft it belongs to, so whether options fit together cannot be judged
  // until all of them are read.
  const auto perft = ParseOptions({"--fen", "4k4/9/9/9/9/9/9/9/9/4K4 w", "--perft", "4"});
  ASSERT_TRUE(perft);
  EXPECT_EQ(perft->perft, 4);
  EXPECT_EQ(perft->fen, "4k4/9/9/9/9/9/9/9/9/4K4 w");
  EXPECT_EQ(ParseOptions({"--perft", "1"})->fen, kInitialFen);
}

TEST(QsrvOptions, AnOutsideEngineIsAProgramAndItsWords) {
  // The value is split at spaces and tabs, and runs of them count as one: the leading space, the
  // double space and the tab leave three words and no empty ones. The first word is the program.
  const auto engine = ParseOptions(
      {"--stdio", "--engine", " /usr/games/fairy-stockfish  --x\ty", "--engine-threads", "3"});
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->engine_command,
            (std::vector<std::string>{"/usr/games/fairy-stockfish", "--x", "y"}));
  EXPECT_EQ(engine->engine_threads, 3);
  EXPECT_TRUE(ParseOptions({"--stdio"})->engine_command.empty());
  // Only the first list names its type: the loop takes the element type from it, and the bare
  // braces after it would not compile alone. A value of blanks alone is refused, as it holds no
  // program.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--stdio", "--engine", "  "},
                                              {"--stdio", "--engine"},
                                              {"--stdio", "--engine-threads", "0"},
                                              {"--stdio", "--engine-threads", "many"}})
    EXPECT_FALSE(ParseOptions(bad)) << bad.back();
}

// The login workers: as asked, or by default what the machine's cores leave the engine's pool.
TEST(QsrvOptions, LoginWorkersAreAskedForOrFollowTheCores) {
  EXPECT_EQ(ParseOptions({"--stdio", "--login-workers", "3"})->login_workers, 3);
  // 0 means that no number was asked for. It cannot be mistaken for a request, since
  // "--login-workers 0" is refused below.
  EXPECT_EQ(ParseOptions({"--stdio"})->login_workers, 0);
  for (const char* bad : {"0", "65", "2.5", "some"})
    EXPECT_FALSE(ParseOptions({"--stdio", "--login-workers", bad})) << bad;
  // Counted another way: every core that no search takes, else a quarter of the cores, kept
  // between one and the most.
  const struct {
    // Traced: 16 cores with 4 searching leave 12, cut to the most, 8. With 8 of 8 searching
    // nothing is left, so a quarter counts: 2. For 15 of 15 the quarter rounds down to 3, and for
    // 2 of 2 it is 0, raised to 1.
    unsigned cores;
    int engine_pool;
    int workers;
  } cases[] = {{1, 1, 1},  {2, 2, 1}, {4, 4, 1},   {8, 8, 2},  {15, 15, 3},
               {16, 4, 8}, {8, 2, 6}, {64, 64, 8}, {12, 6, 6}, {2, 1, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(PasswordWorkersFor(c.cores, c.engine_pool), c.workers)
        << c.cores << " cores, " << c.engine_pool << " searching";
}

TEST(QsrvOptions, EngineHostsAreGivenOneByOneBesideACommand) {
  // One option serves two uses: values starting with "tcp:" or "tls:" become hosts, and the other
  // becomes the command. The command stands between the hosts here and does not disturb their
  // order.
  const auto hosts =
      ParseOptions({"--listen", "0", "--engine", "tcp:e1:7001/16", "--engine", "fairy-stockfish",
                    "--engine", "tls:[::1]:7002", "--engine-ca", "ca.pem"});
  ASSERT_TRUE(hosts);
  // Stops the test on a wrong count, since the lines below index the first two hosts.
  ASSERT_EQ(hosts->engine_hosts.size(), 2u);
  // The "/16" is the host's capacity: it is taken off the address and kept as a number of its own.
  EXPECT_EQ(hosts->engine_hosts[0].Address(), "tcp:e1:7001");
  EXPECT_EQ(hosts->engine_hosts[0].capacity, 16);
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
  EXPECT_EQ(hosts->engine_hosts[1].Address(), "tls:[::1]:7002");
  EXPECT_EQ(hosts->engine_command, std::vector<std::string>{"fairy-stockfish"});
  EXPECT_EQ(hosts->engine_ca, "ca.pem");
  // --uci is a run of its own; a host must be one, and one command is all there is.
  EXPECT_TRUE(ParseOptions({"--uci"})->uci);
  EXPECT_TRUE(ParseOptions({"--uci", "--rules", "check"}));
  // Refused in turn: --uci beside another run, a host without a port, a capacity of 0, a second
  // command, and --engine-ca without its value.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--uci", "--stdio"},
        {"--uci", "--listen", "0"},
        {"--listen", "0", "--engine", "tcp:e1"},
        {"--listen", "0", "--engine", "tcp:e1:7001/0"},
        {"--listen", "0", "--engine", "fairy-stockfish", "--engine", "other"},
        {"--listen", "0", "--engine-ca"}})
    EXPECT_FALSE(ParseOptions(bad)) << bad.back();
}

TEST(QsrvOptions, TlsFilesLandWhereTheyBelong) {
  // The key is given before the certificate, so the files are told apart by their options and not
  // by their order.
  const auto tls =
      ParseOptions({"--listen", "0.0.0.0:5000", "--tls-key", "k.pem", "--tls-cert", "c.pem"});
  ASSERT_TRUE(tls);
  EXPECT_EQ(tls->tls_cert, "c.pem");
  EXPECT_EQ(tls->tls_key, "k.pem");
}

// Only these keep what crosses the connection on this machine.
TEST(QsrvOptions, LoopbackListensAreThoseWithoutANetworkAddress) {
  for (const char* loopback :
       {"0", "5000", ":5000", "localhost:5000", "127.0.0.1:0", "127.1.2.3:7"})
    EXPECT_TRUE(ListensOnLoopback(loopback)) << loopback;
  for (const char* network : {"0.0.0.0:5000", "192.168.1.2:0", "10.0.0.1:5000", "128.0.0.1:1"})
    EXPECT_FALSE(ListensOnLoopback(network)) << network;
}

TEST(QsrvOptions, UsageNamesEveryOptionAndFitsTheScreen) {
  // Kept by hand: a new option must be added here to be looked for. The two HOST:PORT entries are
  // forms of the value of --engine, not options.
  for (const char* option : {"--help",
                             "--version",
                             "--stdio",
                             "--name",
                             "--listen",
                             "--max-users",
                             "--perft",
                             "--fen",
                             "--games",
                             "--minutes",
                             "--increment",
                             "--exhibitions",
                             "--exhibition-seconds",
                             "--engine",
                             "--engine-threads",
                             "--login-workers",
                             "--engine-ca",
                             "--uci",
                             "tcp:HOST:PORT",
                             "tls:HOST:PORT",
                             "--max-per-address",
                             "--idle-timeout",
                             "--tls-cert",
                             "--tls-key",
                             "--db",
                             "--reconnect-seconds",
                             "--admin",
                             "--rules",
                             "--move-limit"})
    EXPECT_NE(kProgramUsage.find(option), std::string_view::npos) << option;
  // The loop below depends on this. Without a final newline, find would return npos, npos + 1
  // would wrap to 0, and the rest would never get shorter, so the loop would not end.
  ASSERT_TRUE(kProgramUsage.ends_with('\n'));
  std::string_view rest = kProgramUsage;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    // The newline's offset is the line's length without it, so 79 characters is the longest line
    // allowed.
    EXPECT_LE(end, 79u) << rest.substr(0, end);
    // Takes the newline away with the line, so the rest is empty after the last one.
    rest.remove_prefix(end + 1);
  }
}

}  // namespace
}  // namespace qsrv
