// Engines on other machines: host names read, searches spread over hosts by the room each has
// free, a host that stalls or is killed mid-search costing its search one retry within the
// game's clock, a host left out until it answers again, and qsrv --uci, the built-in engine
// served over UCI, answering qsrv's own client as the built-in search does and speaking UCI as
// Fairy-Stockfish does. The hosts are served on loopback ports by systemd's socket activation.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "server/engine/child_process.h"
#include "server/engine/engine_service.h"
#include "server/engine/search.h"
#include "server/engine/uci_engine.h"
#include "server/engine/uci_serve.h"
#include "server/rules/notation.h"
#include "tests/server/engine_hosts.h"
#include "tests/server/fake_uci_engine.h"
#include "tests/server/qsrv_tcp.h"
#include "tests/support/test_certificates.h"

namespace qsrv {
namespace {

using qsrv_test::EngineHostProcess;
using qsrv_test::FakeEngine;
using SteadyClock = std::chrono::steady_clock;

#define SKIP_WITHOUT_HOSTS()                            \
  if (!qsrv_test::CanServeHosts())                      \
  GTEST_SKIP() << "systemd-socket-activate is missing " \
                  "(scripts/setup installs systemd)"

const std::vector<std::string> kQsrvUci = {XJ_BIN_DIR "/qsrv", "--uci"};

TEST(EngineHosts, NamedWithTheirRoomOrRefused) {
  const struct {
    const char* text;
    bool tls;
    const char* host;
    const char* port;
    int capacity;
  } good[] = {
      {"tcp:engines.example:7000", false, "engines.example", "7000", 1},
      {"tls:10.0.0.2:7001/12", true, "10.0.0.2", "7001", 12},
      {"tcp:[::1]:7000/3", false, "::1", "7000", 3},
      {"tcp:h:65535/256", false, "h", "65535", 256},
  };
  for (const auto& c : good) {
    const auto host = ParseEngineHost(c.text);
    ASSERT_TRUE(host) << c.text;
    EXPECT_EQ(host->tls, c.tls) << c.text;
    EXPECT_EQ(host->host, c.host) << c.text;
    EXPECT_EQ(host->port, c.port) << c.text;
    EXPECT_EQ(host->capacity, c.capacity) << c.text;
    // The address shown is the one given, without the room.
    EXPECT_EQ(host->Address(), std::string(c.text).substr(0, std::string(c.text).rfind('/')))
        << c.text;
  }
  for (const char* bad : {"tcp:", "tcp:host", "tcp::7000", "tcp:host:0", "tcp:host:65536",
                          "tcp:host:7000/0", "tcp:host:7000/257", "tcp:host:7000/x", "tcp:::1:7000",
                          "tcp:[::1:7000", "tcp:a b:7000", "tcp:host:70x0", "udp:host:7000"})
    EXPECT_FALSE(ParseEngineHost(bad)) << bad;
  EXPECT_TRUE(NamesEngineHost("tls:x"));
  EXPECT_FALSE(NamesEngineHost("fairy-stockfish"));
}

SearchRequest Request(int64_t time_ms, int64_t clock_ms = 0) {
  SearchRequest request{Position::Initial(), {}, {}, time_ms, true, {}, 0};
  request.clock_ms = clock_ms;
  return request;
}

std::vector<EngineResult> Collect(EngineService& service, size_t count, int seconds = 30) {
  std::vector<EngineResult> results;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(seconds);
  while (results.size() < count && SteadyClock::now() < deadline) {
    for (EngineResult& r : service.TakeResults()) results.push_back(std::move(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return results;
}

EngineSettings HostSettings(const std::vector<std::string>& addresses) {
  EngineSettings settings{1, {}, {}};
  for (const std::string& address : addresses) settings.hosts.push_back(*ParseEngineHost(address));
  return settings;
}

TEST(EngineHosts, SearchesGoWhereMostRoomIsFree) {
  SKIP_WITHOUT_HOSTS();
  const std::string log_a = qsrv_test::FakeEngineLogPath("host_a");
  const std::string log_b = qsrv_test::FakeEngineLogPath("host_b");
  EngineHostProcess a(FakeEngine("h3e3", log_a)), b(FakeEngine("h3e3", log_b));
  ASSERT_TRUE(a.Running() && b.Running());
  // Four at once: three places free on a, one on b; each search takes the most room there is.
  EngineService service({}, HostSettings({a.Address(3), b.Address(1)}));
  for (uint64_t ticket = 1; ticket <= 4; ++ticket) service.Start(ticket, Request(50));
  const auto results = Collect(service, 4);
  ASSERT_EQ(results.size(), 4u);
  for (const EngineResult& r : results) {
    EXPECT_EQ(MoveText(r.move), "H2-E2");
    EXPECT_EQ(r.outside_failure, "");
  }
  const auto on_a = qsrv_test::ReadFakeEngineLog(log_a);
  const auto on_b = qsrv_test::ReadFakeEngineLog(log_b);
  EXPECT_EQ(on_a.searches, 3);
  EXPECT_EQ(on_a.most_at_once, 3);
  EXPECT_EQ(on_b.searches, 1);
  EXPECT_EQ(service.MostAtOnce(), 4);  // beyond the local pool of one
}

TEST(EngineHosts, AStalledHostCostsOneRetryWithinTheClock) {
  SKIP_WITHOUT_HOSTS();
  EngineHostProcess stalled(FakeEngine("stall")), good(FakeEngine("h3e3"));
  ASSERT_TRUE(stalled.Running() && good.Running());
  // The stalled host has the more room, so it is asked first. With a second and a half on the
  // clock, waiting out the usual two seconds' grace would lose the game on time.
  EngineService service({}, HostSettings({stalled.Address(2), good.Address(1)}));
  const auto asked = SteadyClock::now();
  service.Start(1, Request(100, 1500));
  const auto results = Collect(service, 1);
  const auto took = SteadyClock::now() - asked;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(MoveText(results[0].move), "H2-E2");  // the good host's, not the built-in engine's
  EXPECT_EQ(results[0].outside_failure, "");
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_GE(took, std::chrono::milliseconds(300));  // it did wait for the stalled one a while
  EXPECT_EQ(service.HostsDown(), 1);
  // Left out: the next searches go to the good host at once.
  const auto again = SteadyClock::now();
  service.Start(2, Request(50, 1500));
  ASSERT_EQ(Collect(service, 1).size(), 1u);
  EXPECT_LT(SteadyClock::now() - again, std::chrono::milliseconds(1000));
}

TEST(EngineHosts, WithEveryHostDownTheBuiltInEnginePlaysUntilOneAnswersAgain) {
  SKIP_WITHOUT_HOSTS();
  const int port = qsrv_test::FreePort();
  const std::string address = "tcp:127.0.0.1:" + std::to_string(port);
  EngineSettings settings = HostSettings({address});
  settings.host_retry_ms = 100;
  EngineService service({}, settings);
  service.Start(1, Request(50, 60'000));
  const auto fallen = Collect(service, 1);
  ASSERT_EQ(fallen.size(), 1u);
  EXPECT_TRUE(Position::Initial().IsLegal(fallen[0].move));
  EXPECT_EQ(fallen[0].outside_failure, "at " + address + " cannot be reached (Connection refused)");
  EXPECT_EQ(service.HostsDown(), 1);
  // The host comes up: it is found again, and plays.
  EngineHostProcess host(kQsrvUci, port);
  ASSERT_TRUE(host.Running());
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (service.HostsDown() > 0 && SteadyClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(service.HostsDown(), 0);
  service.Start(2, Request(50, 60'000));
  const auto back = Collect(service, 1);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].outside_failure, "");
  EXPECT_EQ(back[0].engine_name, "qsrv 0.1.0");
}

// qsrv playing black against engine hosts, with the user's clock of a few minutes.
TEST(EngineHosts, AGameWhoseHostIsKilledMidSearchGetsItsReplyFromAnotherInItsClock) {
  SKIP_WITHOUT_HOSTS();
  // The first host notes each connection it serves.
  const std::string log = qsrv_test::FakeEngineLogPath("killed_host");
  EngineHostProcess first(
      {"sh", "-c", "echo connected >>" + log + "; exec " + kQsrvUci[0] + " --uci"}),
      second(kQsrvUci);
  ASSERT_TRUE(first.Running() && second.Running());
  auto Connections = [&log] {
    std::ifstream in(log);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  };
  const int connections_before = Connections();
  // The first host has the more room: the game's first search goes there.
  qsrv_tcp::Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--minutes", "2", "--engine",
                       first.Address(2), "--engine", second.Address(1)});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  qsrv_tcp::EngineUser user(port, "alice", "127.0.0.1");
  ASSERT_TRUE(user.Valid());
  // Level 4 thinks a second and a half; the host goes half a second into it.
  user.Play(4);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  first.Kill();
  const auto reply = user.Reply(10'000);
  ASSERT_TRUE(reply) << user.Seen();
  const auto [ms, clocks] = *reply;
  // One retry: the killed search's half second, then a whole one on the second host; the
  // engine's clock (red's) barely touched.
  EXPECT_LT(ms, 500 + 1500 + 1500) << user.Seen();
  // It was the first host's: qsrv connected to it, and only a search has it do so.
  EXPECT_GT(Connections(), connections_before) << user.Seen();
  EXPECT_GE(clocks.first, 120 - 3) << user.Seen();
  EXPECT_NE(user.Seen().find("Engine4 here is qsrv 0.1.0, an outside engine."), std::string::npos)
      << user.Seen();
  EXPECT_EQ(user.Seen().find("the built-in engine plays on"), std::string::npos) << user.Seen();
}

// Whether something listens on the loopback port, by the kernel's table (a connection made to
// see would be the one connection the TLS front below takes).
bool ListensOn(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  for (std::string line; std::getline(table, line);) {
    const auto words = base::Words(base::Trim(line));
    if (words.size() > 3 && words[1] == wanted && words[3] == "0A") return true;
  }
  return false;
}

// An engine host behind TLS for one connection: openssl s_server in front of one qsrv --uci.
class TlsEngineHost {
 public:
  TlsEngineHost(const test_support::TestCertificates& certs) : port_(qsrv_test::FreePort()) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    base::UniqueFd engine_end(ends[0]), front_end(ends[1]);
    engine_ =
        base::Spawn(kQsrvUci,
                    {.in = engine_end.Get(), .out = engine_end.Get(), .err = -1, .terminal = {}})
            .child;
    front_ = base::Spawn({"openssl", "s_server", "-quiet", "-naccept", "1", "-accept",
                          "127.0.0.1:" + std::to_string(port_), "-cert", certs.server_cert.string(),
                          "-key", certs.server_key.string()},
                         {.in = front_end.Get(), .out = front_end.Get(), .err = -1, .terminal = {}})
                 .child;
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (!ListensOn(port_) && SteadyClock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool Running() const { return engine_ && front_ && ListensOn(port_); }
  int Port() const { return port_; }

 private:
  int port_;
  std::optional<base::Child> engine_, front_;
};

TEST(EngineHosts, OverTlsTheHostsCertificateIsCheckedAsTheClientChecksItsServers) {
  const auto dir =
      std::filesystem::path(::testing::TempDir()) / ("engine_tls." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  test_support::TestCertificates certs;
  std::string error;
  ASSERT_TRUE(certs.Make(dir, error)) << error;
  const struct {
    std::string host;
    std::filesystem::path ca;
    std::string failure;  // after the host's address; empty: it answers
  } cases[] = {
      {"localhost", certs.ca, ""},
      {"localhost", certs.other_ca, " has a certificate that is not trusted ("},
      {"127.0.0.1", certs.ca, " has a certificate that is not trusted (IP address mismatch)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host + " " + c.ca.filename().string());
    TlsEngineHost host(certs);
    ASSERT_TRUE(host.Running());
    const std::string address = "tls:" + c.host + ":" + std::to_string(host.Port());
    EngineSettings settings = HostSettings({address});
    settings.ca_file = c.ca.string();
    EngineService service({}, settings);
    service.Start(1, Request(50, 60'000));
    const auto results = Collect(service, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(Position::Initial().IsLegal(results[0].move));
    if (c.failure.empty()) {
      EXPECT_EQ(results[0].outside_failure, "");
      EXPECT_EQ(results[0].engine_name, "qsrv 0.1.0");
    } else {
      EXPECT_TRUE(results[0].outside_failure.starts_with("at " + address + c.failure))
          << results[0].outside_failure;
      EXPECT_EQ(results[0].engine_name, "");
    }
  }
  std::filesystem::remove_all(dir);
}

// A position reached by moves from the start, or set up.
struct UciCase {
  std::string fen;  // empty: the start, and the moves
  std::vector<std::string> moves;
};

Position Reach(const UciCase& c, std::vector<SeenPosition>& history, std::vector<Move>& moves) {
  EXPECT_TRUE(c.fen.empty() || Position::FromFen(c.fen)) << c.fen;
  Position pos = Position::FromFen(c.fen.empty() ? kInitialFen : c.fen).value_or(Position());
  history = {{pos.Hash(), pos.InCheck(), Move{}}};
  for (const std::string& text : c.moves) {
    const Move m = *ParseUciMove(text);
    UndoInfo undo;
    pos.Make(m, undo);
    history.push_back({pos.Hash(), pos.InCheck(), m});
    moves.push_back(m);
  }
  return pos;
}

const UciCase kPositions[] = {
    {"", {}},
    {"", {"h3e3", "h10g8", "h1g3"}},
    {"rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b", {}},
    {"4k4/R8/9/9/9/9/9/9/9/3K4R w", {}},
};

TEST(QsrvUci, AnswersQsrvsOwnClientAsTheBuiltInSearchDoes) {
  std::string failure;
  auto engine = UciEngine::Start(kQsrvUci, {}, {}, failure);
  ASSERT_TRUE(engine) << failure;
  EXPECT_EQ(engine->Name(), "qsrv 0.1.0");
  for (const UciCase& c : kPositions) {
    std::vector<SeenPosition> history;
    std::vector<Move> moves;
    const Position pos = Reach(c, history, moves);
    // To a depth, so that the time does not decide: the same search, here and there.
    const UciAnswer answer = engine->BestMove(pos, moves, {30'000, 4}, {});
    ASSERT_TRUE(answer.move) << answer.failure;
    const SearchOutcome own = Search(pos, history, {30'000, 4});
    EXPECT_EQ(MoveText(*answer.move), MoveText(own.best)) << pos.Fen();
  }
}

// A raw UCI dialogue with a program: the lines it writes until one starts with the word.
class RawUci {
 public:
  explicit RawUci(const std::vector<std::string>& command) {
    std::string error;
    process_ = ChildProcess::Spawn(command, error);
  }
  bool Started() const { return process_ != nullptr; }
  void Send(const std::string& line) { ASSERT_TRUE(process_->WriteLine(line)) << line; }
  // The lines up to and with the first that starts with the word; empty when it did not come.
  std::vector<std::string> Until(const std::string& word, int within_ms = 10'000) {
    std::vector<std::string> lines;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(within_ms);
    for (std::string line; process_->ReadLine(line, deadline) == LineLink::ReadStatus::kLine;) {
      lines.push_back(line);
      if (line == word || line.starts_with(word + " ")) return lines;
    }
    return {};
  }
  ChildProcess& Process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
};

// The score and the move of a search's last info line and its bestmove.
struct Answer {
  std::string score;  // "cp 12", "mate 1"
  std::string move;
};

Answer Think(RawUci& engine, const std::string& position, const std::string& go) {
  engine.Send(position);
  engine.Send(go);
  Answer answer;
  for (const std::string& line : engine.Until("bestmove")) {
    if (line.starts_with("bestmove ")) answer.move = base::Words(line).at(1);
    const size_t at = line.find(" score ");
    if (!line.starts_with("info") || at == std::string::npos) continue;
    const auto words = base::Words(line.substr(at + 7));
    if (words.size() >= 2) answer.score = words[0] + " " + words[1];
  }
  return answer;
}

TEST(QsrvUci, SpeaksUciAsFairyStockfishDoes) {
  ASSERT_TRUE(std::filesystem::exists(XJ_FAIRY_STOCKFISH)) << "scripts/setup installs it";
  RawUci qsrv(kQsrvUci), fairy({XJ_FAIRY_STOCKFISH});
  ASSERT_TRUE(qsrv.Started() && fairy.Started());
  // The same opening dialogue is accepted by both.
  for (RawUci* engine : {&qsrv, &fairy}) {
    engine->Send("uci");
    const auto intro = engine->Until("uciok");
    ASSERT_FALSE(intro.empty());
    EXPECT_TRUE(std::any_of(intro.begin(), intro.end(), [](const std::string& line) {
      return line.starts_with("option name UCI_Variant ") && line.find(" var xiangqi") != line.npos;
    }));
    engine->Send("setoption name UCI_Variant value xiangqi");
    engine->Send("ucinewgame");
    engine->Send("isready");
    EXPECT_FALSE(engine->Until("readyok").empty());
  }
  // Mates in one: both see the mate, and both moves mate on the server's own board.
  const std::string mates[] = {"4k4/R8/9/9/9/9/9/9/9/3K4R w", "3k5/R8/9/9/9/9/9/9/9/4K3R w"};
  for (const std::string& fen : mates) {
    ASSERT_TRUE(Position::FromFen(fen)) << fen;
    const std::string position = "position fen " + fen + " - - 0 1";
    const Answer ours = Think(qsrv, position, "go depth 3");
    const Answer theirs = Think(fairy, position, "go depth 3");
    EXPECT_EQ(ours.score, "mate 1") << fen;
    EXPECT_EQ(theirs.score, "mate 1") << fen;
    for (const std::string& text : {ours.move, theirs.move}) {
      Position pos = *Position::FromFen(fen);
      const auto m = ParseUciMove(text);
      ASSERT_TRUE(m && pos.IsLegal(*m)) << fen << " " << text;
      UndoInfo undo;
      pos.Make(*m, undo);
      EXPECT_FALSE(pos.HasLegalMove()) << fen << " " << text;
    }
  }
  // Moves from the start: qsrv's answer is a move Fairy-Stockfish takes, to the same board.
  std::string moves;
  Position pos = Position::Initial();
  for (int ply = 0; ply < 6; ++ply) {
    const std::string position = "position startpos" + (moves.empty() ? "" : " moves" + moves);
    const Answer ours = Think(qsrv, position, "go movetime 100");
    const auto m = ParseUciMove(ours.move);
    ASSERT_TRUE(m && pos.IsLegal(*m)) << ours.move;
    UndoInfo undo;
    pos.Make(*m, undo);
    moves += " " + ours.move;
    fairy.Send("position startpos moves" + moves);
    fairy.Send("d");
    std::string board;
    for (const std::string& line : fairy.Until("Fen:"))
      if (line.starts_with("Fen: ")) board = base::Words(line).at(1);
    EXPECT_EQ(board, pos.Fen().substr(0, pos.Fen().find(' '))) << moves;
  }
  // A search without end answers isready while it thinks, and its bestmove when stopped.
  qsrv.Send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  qsrv.Send("isready");
  EXPECT_EQ(qsrv.Until("readyok", 500), std::vector<std::string>{"readyok"});
  const auto stopped = SteadyClock::now();
  qsrv.Send("stop");
  EXPECT_FALSE(qsrv.Until("bestmove", 1000).empty());
  EXPECT_LT(SteadyClock::now() - stopped, std::chrono::milliseconds(500));
  // Lines it does not know are passed over; quit ends it.
  qsrv.Send("frobnicate 3");
  qsrv.Send("isready");
  EXPECT_EQ(qsrv.Until("readyok"), std::vector<std::string>{"readyok"});
  qsrv.Send("quit");
  std::string line;
  EXPECT_EQ(qsrv.Process().ReadLine(line, SteadyClock::now() + std::chrono::seconds(2)),
            LineLink::ReadStatus::kClosed);
}

TEST(QsrvUci, GoReadsTheClocksForTheSideToMove) {
  const struct {
    const char* go;
    bool red;
    int64_t time_ms;
    int depth;
  } cases[] = {
      {"movetime 250", true, 250, 64},
      {"depth 5", true, 24LL * 3600 * 1000, 5},
      {"wtime 60000 btime 1000", true, 3000, 64},
      {"wtime 60000 btime 1000", false, 50, 64},
      {"wtime 10000 btime 10000 winc 2000 binc 0 movestogo 10", true, 2500, 64},
      {"wtime 100 winc 5000", true, 50, 64},  // never half the clock
      {"infinite", true, 24LL * 3600 * 1000, 64},
      {"depth x movetime 40", true, 40, 64},
  };
  for (const auto& c : cases) {
    const SearchLimits limits = UciSearchLimits(c.go, c.red);
    EXPECT_EQ(limits.time_ms, c.time_ms) << c.go;
    EXPECT_EQ(limits.max_depth, c.depth) << c.go;
  }
}

}  // namespace
}  // namespace qsrv
