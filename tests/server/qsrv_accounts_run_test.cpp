// The qsrv program with its database, over TCP on loopback: passwords, a wrong one's wait
// that holds nobody else up, stop signals that adjourn the games, a kill -9 that loses at most
// the move being made, a dropped player coming back, and where the database lives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/server_line.h"
#include "server/store/database.h"
#include "tests/server/qsrv_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace qsrv_test;
using Clock = std::chrono::steady_clock;

// qsrv listening on a free port, on the database given.
struct Listening {
  std::unique_ptr<Child> child;
  int port = 0;
};

Listening Listen(const std::filesystem::path& db, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {kQsrv, "--listen", "0",        "--exhibitions",
                                   "0",   "--db",     db.string()};
  args.insert(args.end(), more.begin(), more.end());
  Listening qsrv{SpawnWithPipe(args), 0};
  std::string banner;
  if (ReadUntil(qsrv.child->Fd(), banner, "\n"))
    qsrv.port = std::atoi(banner.c_str() + banner.rfind(' ') + 1);
  return qsrv;
}

// Connects and gives the lines (the name, a password, ...), waiting for the prompt after the
// last one.
void Enter(TcpUser& user, int port, const std::vector<std::string>& lines) {
  user.seen.clear();
  if (user.fd >= 0) close(user.fd);
  user.fd = ConnectTo(port);
  ASSERT_GE(user.fd, 0);
  ASSERT_TRUE(user.Expect("login: "));
  for (const std::string& line : lines) Write(user.fd, line + "\r");
  ASSERT_TRUE(user.Expect("QSRV% ")) << user.seen;
}

// Alice challenges Bob with `match` (with any clocks it names) and Bob accepts.
::testing::AssertionResult MatchAccepted(TcpUser& alice, TcpUser& bob,
                                         const std::string& match = "match bob") {
  Write(alice.fd, match + "\r");
  if (!bob.Expect("accept alice")) return ::testing::AssertionFailure() << bob.seen;
  Write(bob.fd, "accept alice\r");
  return ::testing::AssertionSuccess();
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(QsrvAccounts, AWrongPasswordWaitsASecondWithoutHoldingAnyoneUp) {
  test_support::ScratchDir dir("qsrv-accounts");
  Listening qsrv = Listen(dir / "qsrv.db");
  ASSERT_GT(qsrv.port, 0);
  TcpUser alice, bob;
  Enter(alice, qsrv.port, {"alice"});
  alice.seen.clear();
  Write(alice.fd, "password Sesame-42\r");
  // One prompt, after the answer: none while the hash is made.
  ASSERT_TRUE(alice.Expect("QSRV% "));
  EXPECT_EQ(alice.seen,
            "\r\nalice is registered: logging in with it asks for this password from now on.\r\n"
            "QSRV% ");
  Write(alice.fd, "quit\r");
  ASSERT_TRUE(alice.Expect("Goodbye, alice."));

  // A client that reconnects sends its mode at the login prompt.
  alice.fd = ConnectTo(qsrv.port);
  ASSERT_TRUE(alice.Expect("login: "));
  Write(alice.fd, "set client on\ralice\r");
  ASSERT_TRUE(alice.Expect("password: "));
  Enter(bob, qsrv.port, {"bob"});
  // Guessers keep the password worker busy for about half a second (Argon2id at the
  // interactive cost, some 80 ms a check): none of it on the thread that serves bob.
  std::vector<TcpUser> guessers(6);
  for (TcpUser& guesser : guessers) {
    guesser.fd = ConnectTo(qsrv.port);
    ASSERT_TRUE(guesser.Expect("login: "));
    Write(guesser.fd, "alice\r");
    ASSERT_TRUE(guesser.Expect("password: "));
  }
  for (TcpUser& guesser : guessers) Write(guesser.fd, "guess-one\r");
  alice.seen.clear();
  const auto wrong_at = Clock::now();
  Write(alice.fd, "sesame-42\rSesame-42\r");
  // bob is answered at once meanwhile.
  bob.seen.clear();
  const auto asked = Clock::now();
  Write(bob.fd, "games\r");
  ASSERT_TRUE(bob.Expect("Games in progress: 0"));
  EXPECT_LT(MsSince(asked), 250);
  ASSERT_TRUE(alice.Expect("Wrong password.\r\npassword: "));
  EXPECT_GE(MsSince(wrong_at), 950);
  ASSERT_TRUE(alice.Expect("Welcome to qsrv, alice.\r\n"));
  ASSERT_TRUE(alice.Expect("QSRV% \r\n"));  // client mode, as asked before the name
  EXPECT_EQ(alice.seen.find("esame"), std::string::npos);
  // The database holds the hash, never the password.
  const std::string stored = FileBytes(dir / "qsrv.db") + FileBytes(dir / "qsrv.db-wal");
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
  EXPECT_EQ(stored.find("Sesame-42"), std::string::npos);
}

// A registered player who drops comes back with its password; the rated game's result moves
// both ratings, and the ratings and the game are still there for the next qsrv.
TEST(QsrvAccounts, RatingsAndFinishedGamesOutliveTheServer) {
  test_support::ScratchDir dir("qsrv-ratings");
  {
    Listening qsrv = Listen(dir / "qsrv.db");
    TcpUser alice, bob;
    Enter(alice, qsrv.port, {"alice", "password alice-pw"});
    Enter(bob, qsrv.port, {"bob", "password bob-pw1"});
    ASSERT_TRUE(bob.Expect("bob is registered"));
    ASSERT_TRUE(MatchAccepted(alice, bob));
    ASSERT_TRUE(alice.Expect("Game 1 alice - bob created. 0 - 1800 1800 10 1500 1500\r\n"));
    Write(alice.fd, "h2e2\r");
    ASSERT_TRUE(bob.Expect("Game 1 alice - bob 1 H2-E2 "));
    close(bob.fd);
    bob.fd = -1;
    ASSERT_TRUE(alice.Expect("bob has lost the connection"));
    Enter(bob, qsrv.port, {"bob", "bob-pw1"});
    ASSERT_TRUE(bob.Expect("(1) H2-E2\r\n")) << bob.seen;
    Write(bob.fd, "resign\r");
    ASSERT_TRUE(alice.Expect("Game 1 alice - bob Red wins: black resigns.\r\nGame saved\r\n"));
    Write(alice.fd, "quit\r");
    ASSERT_TRUE(alice.Expect("Goodbye"));
    Write(bob.fd, "quit\r");
    ASSERT_TRUE(bob.Expect("Goodbye"));
    kill(qsrv.child->Pid(), SIGTERM);
    ASSERT_EQ(qsrv.child->Wait(5'000), 0);
  }
  Listening qsrv = Listen(dir / "qsrv.db");
  TcpUser alice, bob;
  Enter(alice, qsrv.port, {"Alice", "alice-pw"});
  Enter(bob, qsrv.port, {"bob", "bob-pw1"});
  Write(bob.fd, "who\r");
  ASSERT_TRUE(bob.Expect("  alice       1516  idle\r\n  bob         1484  idle\r\n")) << bob.seen;
  Write(bob.fd, "stored 3\r");
  ASSERT_TRUE(bob.Expect("  42: alice - bob, 1 move, qsrv game 1, Red wins: black resigns.\r\n"))
      << bob.seen;
}

// SIGTERM, SIGINT and SIGHUP each tell everyone and adjourn the game with its moves and clocks;
// qsrv exits with 0, and the next one on the same database takes the game up with "resume".
TEST(QsrvShutdown, EachStopSignalAdjournsTheGameAndExitsCleanly) {
  test_support::ScratchDir dir("qsrv-shutdown");
  const char* moves[] = {"h2e2", "h9g7", "h0g2"};
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int round = 0; round <= 3; ++round) {
    Listening qsrv = Listen(dir / "qsrv.db");
    ASSERT_GT(qsrv.port, 0);
    TcpUser alice, bob;
    Enter(alice, qsrv.port, {"alice"});
    Enter(bob, qsrv.port, {"bob"});
    if (round == 0) {
      ASSERT_TRUE(MatchAccepted(alice, bob, "match bob 5 0"));
    } else {
      ASSERT_TRUE(alice.Expect("You have an adjourned game; type \"resume\" to go on with it."));
      Write(alice.fd, "resume\r");
    }
    const std::string created = "Game 1 alice - bob created. " + std::to_string(round) + " ";
    ASSERT_TRUE(bob.Expect(created)) << bob.seen;
    ASSERT_TRUE(alice.Expect(created)) << alice.seen;
    if (round == 3) {
      EXPECT_TRUE(alice.Expect("(1) H2-E2\r\n(2) H9-G7\r\n(3) H0-G2\r\n")) << alice.seen;
      // Each round's clocks came back as they were adjourned, barely touched, not 5 minutes
      // afresh nor run down.
      const size_t at = alice.seen.find(created);
      const std::string line = alice.seen.substr(at, alice.seen.find('\r', at) - at);
      const ServerLine reading = ReadServerLine(line.c_str());
      EXPECT_EQ(reading.form, LineForm::kCreated);
      EXPECT_GE(reading.red_time, 295);
      EXPECT_LE(reading.red_time, 300);
      EXPECT_GE(reading.black_time, 295);
      EXPECT_LE(reading.black_time, 300);
      break;
    }
    TcpUser& mover = round % 2 ? bob : alice;
    Write(mover.fd, std::string(moves[round]) + "\r");
    ASSERT_TRUE(bob.Expect("Game 1 alice - bob " + std::to_string(round + 1) + " "));
    ASSERT_EQ(kill(qsrv.child->Pid(), signals[round]), 0);
    for (TcpUser* user : {&alice, &bob}) {
      ASSERT_TRUE(user->Expect("The server is shutting down.\r\n")) << user->seen;
      ASSERT_TRUE(user->Expect("is adjourned; type \"resume\" to go on with it later.\r\n"))
          << user->seen;
      EXPECT_FALSE(user->Expect("the connection closes first"));
    }
    EXPECT_EQ(qsrv.child->Wait(5'000), 0) << "signal " << signals[round];
  }
}

// Every move is in the database before the next line is read: a kill -9 between moves loses
// none, and one in the middle of a move at most that move.
TEST(QsrvShutdown, KillNineLosesNothingButTheLastMove) {
  test_support::ScratchDir dir("qsrv-kill");
  const std::vector<std::string> moves = {"H2-E2", "H9-G7", "H0-G2", "I9-H9", "I0-H0", "B9-C7"};
  {
    Listening qsrv = Listen(dir / "qsrv.db");
    TcpUser alice, bob;
    Enter(alice, qsrv.port, {"alice"});
    Enter(bob, qsrv.port, {"bob"});
    ASSERT_TRUE(MatchAccepted(alice, bob));
    ASSERT_TRUE(alice.Expect("created."));
    for (size_t i = 0; i + 1 < moves.size(); ++i) {
      Write((i % 2 ? bob : alice).fd, moves[i] + "\r");
      TcpUser& other = i % 2 ? alice : bob;
      ASSERT_TRUE(other.Expect(" " + std::to_string(i + 1) + " " + moves[i] + " ")) << other.seen;
    }
    Write(bob.fd, moves.back() + "\r");
    kill(qsrv.child->Pid(), SIGKILL);
    qsrv.child->Wait(5'000);
  }
  Listening qsrv = Listen(dir / "qsrv.db");
  TcpUser alice, bob;
  Enter(alice, qsrv.port, {"alice"});
  Enter(bob, qsrv.port, {"bob"});
  Write(bob.fd, "resume alice\r");
  ASSERT_TRUE(bob.Expect("Game 1 alice - bob created. ")) << bob.seen;
  ASSERT_TRUE(bob.Expect("(5) " + moves[4] + "\r\n")) << bob.seen;
  for (size_t i = 0; i + 1 < moves.size(); ++i)
    EXPECT_NE(bob.seen.find("(" + std::to_string(i + 1) + ") " + moves[i] + "\r\n"),
              std::string::npos)
        << moves[i];
}

// A dropped player logs in again within the time and gets its game back; dropped again for
// longer, the game is adjourned, and the other player is told each time.
TEST(QsrvReconnect, ADroppedPlayerGetsItsGameBackWithinTheTime) {
  test_support::ScratchDir dir("qsrv-reconnect");
  Listening qsrv = Listen(dir / "qsrv.db", {"--reconnect-seconds", "2"});
  TcpUser alice, bob;
  Enter(alice, qsrv.port, {"alice"});
  Enter(bob, qsrv.port, {"bob"});
  ASSERT_TRUE(MatchAccepted(alice, bob));
  ASSERT_TRUE(alice.Expect("created."));
  Write(alice.fd, "h2e2\r");
  ASSERT_TRUE(bob.Expect("Game 1 alice - bob 1 H2-E2 "));
  close(alice.fd);
  alice.fd = -1;
  ASSERT_TRUE(
      bob.Expect("alice has lost the connection; the game waits 2 seconds for them to "
                 "log in again.\r\n"));
  Enter(alice, qsrv.port, {"set client on", "alice"});
  EXPECT_TRUE(
      alice.Expect("Game 1 alice - bob created. 1 H2-E2 1810 1800 10 1500 1500\r\n"
                   "(1) H2-E2\r\n"))
      << alice.seen;
  ASSERT_TRUE(bob.Expect("alice is back.\r\n"));
  Write(bob.fd, "h9g7\r");
  ASSERT_TRUE(alice.Expect("Game 1 alice - bob 2 H9-G7 "));

  bob.seen.clear();
  close(alice.fd);
  alice.fd = -1;
  ASSERT_TRUE(bob.Expect("the game waits 2 seconds"));
  const auto dropped = Clock::now();
  ASSERT_TRUE(
      bob.Expect("Your game with alice is adjourned; type \"resume\" to go on with it "
                 "later.\r\n"));
  EXPECT_GE(MsSince(dropped), 1'500);
}

// Without --db, --listen keeps its database in the user's data folder ($XDG_DATA_HOME, or
// ~/.local/share), making the folders; --stdio keeps none.
TEST(QsrvDatabase, ListenKeepsItInTheDataFolderAndStdioNowhere) {
  test_support::ScratchDir dir("qsrv-data");
  const struct {
    std::vector<std::string> args;
    const char* xdg;
    std::filesystem::path expected;
  } cases[] = {
      {{kQsrv, "--listen", "0", "--exhibitions", "0"}, "xdg", dir / "xdg" / "qsrv" / "qsrv.db"},
      {{kQsrv, "--listen", "0", "--exhibitions", "0"},
       nullptr,
       dir / "home" / ".local" / "share" / "qsrv" / "qsrv.db"},
      {{kQsrv, "--stdio", "--name", "alice"}, "xdg-stdio", {}},
  };
  for (const auto& c : cases) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      // The child alone gets these, and no --db: the one place a test does this.
      if (c.xdg)
        setenv("XDG_DATA_HOME", (dir / c.xdg).c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
      setenv("HOME", (dir / "home").c_str(), 1);
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> argv;
      for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(kQsrv.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    Child qsrv(pid, out[0]);
    std::string seen;
    ASSERT_TRUE(ReadUntil(qsrv.Fd(), seen, c.expected.empty() ? "QSRV% " : "listening")) << seen;
    if (c.expected.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir / c.xdg));
    } else {
      EXPECT_TRUE(std::filesystem::exists(c.expected)) << c.expected;
    }
  }
}

TEST(QsrvDatabase, ADatabaseItCannotReadIsRefusedWithTheReason) {
  test_support::ScratchDir dir("qsrv-baddb");
  std::ofstream(dir / "junk.db") << "this is not a database, not even close to one\n";
  {
    auto db = qsrv::Database::Open((dir / "later.db").string());
    ASSERT_TRUE(db) << db.Failure().message;
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "later.db").c_str(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  const struct {
    std::string file;
    std::string reason;
  } cases[] = {
      {"junk.db", "file is not a database"},
      {"later.db", "its schema (version 99) is of a later qsrv"},
      {"no/such/folder/x.db", "unable to open database file"},
  };
  for (const auto& c : cases) {
    const auto db = qsrv::Database::Open((dir / c.file).string());
    ASSERT_FALSE(db);
    EXPECT_NE(db.Failure().message.find(c.reason), std::string::npos) << db.Failure().message;
    // The program says the same and stops.
    auto qsrv = SpawnWithPipe({kQsrv, "--listen", "0", "--db", (dir / c.file).string()});
    EXPECT_EQ(qsrv->Wait(5'000), 1) << c.file;
  }
}

}  // namespace
