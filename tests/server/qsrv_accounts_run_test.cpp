// The qsrv program with its database, over TCP on loopback: passwords, a wrong one's wait
// that holds nobody else up, stop signals that adjourn the games, a kill -9 that loses at most
// the move being made, a dropped player coming back, where the database lives, and the
// repetition rules a game is judged and stored by.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/server_line.h"
#include "server/store/database.h"
#include "tests/server/qsrv_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace qsrv_test;
using Clock = std::chrono::steady_clock;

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
  ASSERT_TRUE(bob.Expect("  alice       1532P idle\r\n  bob         1468P idle\r\n")) << bob.seen;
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

// Two users over TCP: red's rook chasing black's unprotected cannon into a third repetition
// loses the game by the Asian rules (the default), and it is stored so; horses shuffled into a
// third repetition draw; with --rules check the same chase draws.
TEST(QsrvRules, ALongChaseLosesAPlainRepetitionDraws) {
  const std::vector<std::string> setup = {"i0i2", "e9e8", "h2c2", "h7h1"};
  const std::vector<std::string> chase = {"i2i1", "h1h2", "i1i2", "h2h1"};
  const std::vector<std::string> shuffle = {"h0g2", "h9g7", "g2h0", "g7h9"};
  const struct {
    std::vector<std::string> options;
    std::vector<std::string> setup, cycle;
    std::string result;
  } kCases[] = {
      {{}, setup, chase, "Black wins: long chase."},
      {{}, {}, shuffle, "Both draw by repetition."},
      {{"--rules", "check"}, setup, chase, "Both draw by repetition."},
  };
  for (const auto& c : kCases) {
    test_support::ScratchDir dir("qsrv-rules");
    Listening qsrv = Listen(dir / "qsrv.db", c.options);
    TcpUser alice, bob;
    Enter(alice, qsrv.port, {"alice"});
    Enter(bob, qsrv.port, {"bob"});
    ASSERT_TRUE(MatchAccepted(alice, bob));
    ASSERT_TRUE(alice.Expect("created."));
    std::vector<std::string> moves = c.setup;
    for (int round = 0; round < 2; ++round)
      moves.insert(moves.end(), c.cycle.begin(), c.cycle.end());
    for (size_t i = 0; i < moves.size(); ++i) {
      TcpUser& mover = i % 2 ? bob : alice;
      TcpUser& other = i % 2 ? alice : bob;
      Write(mover.fd, moves[i] + "\r");
      ASSERT_TRUE(other.Expect("Game 1 alice - bob " + std::to_string(i + 1) + " ")) << other.seen;
    }
    EXPECT_TRUE(alice.Expect("Game 1 alice - bob " + c.result + "\r\nGame saved\r\n"))
        << c.result << ": " << alice.seen;
    Write(bob.fd, "stored 3\r");
    EXPECT_TRUE(bob.Expect("  42: alice - bob, " + std::to_string(moves.size()) +
                           " moves, qsrv game 1, " + c.result + "\r\n"))
        << bob.seen;
  }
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

// A file an earlier qsrv made, of the first schema: taken up in place, its accounts counting
// the rated games they played (those between two registered names), and nothing lost.
TEST(QsrvDatabase, AFileOfTheFirstSchemaIsUpgradedInPlace) {
  test_support::ScratchDir dir("qsrv-upgrade");
  const std::string path = (dir / "old.db").string();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  const char* first_schema = R"sql(
    CREATE TABLE accounts (name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL,
      rating INTEGER NOT NULL, created_at INTEGER NOT NULL);
    CREATE TABLE games (id INTEGER PRIMARY KEY, status TEXT NOT NULL CHECK (status IN
      ('live', 'adjourned', 'finished')), red TEXT NOT NULL, black TEXT NOT NULL,
      engine_level INTEGER NOT NULL DEFAULT 0, engine_side TEXT NOT NULL DEFAULT 'black' CHECK
      (engine_side IN ('red', 'black')), base_ms INTEGER NOT NULL, increment_ms INTEGER NOT NULL,
      moves TEXT NOT NULL DEFAULT '', red_ms INTEGER NOT NULL, black_ms INTEGER NOT NULL,
      event TEXT NOT NULL DEFAULT '', result TEXT NOT NULL DEFAULT '', started_at INTEGER NOT
      NULL, updated_at INTEGER NOT NULL, changed INTEGER NOT NULL DEFAULT 0);
    CREATE INDEX games_by_status ON games (status, changed);
    CREATE INDEX games_by_change ON games (changed);
    INSERT INTO accounts VALUES ('alice', 'x', 1516, 100), ('Bob', 'y', 1484, 200);
    INSERT INTO games (status, red, black, base_ms, increment_ms, moves, red_ms, black_ms, event,
      result, started_at, updated_at, changed) VALUES
      ('finished', 'alice', 'bob', 1, 1, 'H2-E2', 1, 1, 'qsrv game 1', 'Red wins on time.', 1, 1, 1),
      ('finished', 'alice', 'carol', 1, 1, 'H2-E2', 1, 1, 'qsrv game 2', 'Both agree to a draw.',
       1, 1, 2),
      ('adjourned', 'bob', 'alice', 1, 1, 'H2-E2', 1, 1, '', '', 1, 1, 3);
    PRAGMA user_version = 1;
  )sql";
  ASSERT_EQ(sqlite3_exec(raw, first_schema, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  for (int opening = 0; opening < 2; ++opening) {
    auto opened = qsrv::Database::Open(path);
    ASSERT_TRUE(opened) << opened.Failure().message;
    const std::unique_ptr<qsrv::Database>& db = *opened;
    const auto alice = db->FindAccount("alice");
    const auto bob = db->FindAccount("bob");
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(alice->rating, 1516);
    EXPECT_EQ(alice->rated_games, 1);  // carol was a guest
    EXPECT_EQ(bob->rated_games, 1);
    EXPECT_EQ(alice->created_at, 100);
    EXPECT_EQ(db->ScoreOf("ALICE").won, 1);
    EXPECT_EQ(db->ScoreOf("alice").drawn, 1);
    EXPECT_EQ(db->AdjournedGamesOf("alice").size(), 1u);
    EXPECT_EQ(db->GamesOf("bob", 10).size(), 1u);
    if (opening == 0) {
      EXPECT_TRUE(db->SetIgnored("alice", "carol", true));
      EXPECT_TRUE(db->SetBanned("Bob", true));
    }
    EXPECT_EQ(db->IgnoredBy("Alice"), std::vector<std::string>{"carol"});
    EXPECT_TRUE(db->IsBanned("bob"));
  }
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(version, 0), qsrv::kSchemaVersion);
  sqlite3_finalize(version);
  // One version on, as a later qsrv would leave it: refused, not read.
  const std::string later = "PRAGMA user_version = " + std::to_string(qsrv::kSchemaVersion + 1);
  sqlite3_exec(raw, later.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  auto refused = qsrv::Database::Open(path);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.Failure().message.find("is of a later qsrv"), std::string::npos)
      << refused.Failure().message;
}

// The club over TCP with registered users, across a restart: a seek taken by number, an abort
// before the second move, a rematch, a takeback agreed, talk around the game, an ignore, an
// administrator's ban and a refused kick; finger and history and the ban still there after.
TEST(QsrvClub, TheClubsCommandsOverTcpOutliveTheServer) {
  test_support::ScratchDir dir("qsrv-club");
  {
    Listening qsrv = Listen(dir / "qsrv.db", {"--admin", "root"});
    ASSERT_GT(qsrv.port, 0);
    TcpUser alice, bob, carol, root;
    Enter(alice, qsrv.port, {"alice", "password alice-pw"});
    Enter(bob, qsrv.port, {"bob", "password bob-pw1"});
    Enter(carol, qsrv.port, {"carol"});
    Enter(root, qsrv.port, {"root", "password root-pw1"});
    ASSERT_TRUE(root.Expect("root is registered"));
    Write(root.fd, "quit\r");
    ASSERT_TRUE(root.Expect("Goodbye"));
    Enter(root, qsrv.port, {"root", "root-pw1"});

    Write(alice.fd, "seek 3 0\r");
    ASSERT_TRUE(
        bob.Expect("alice (1500P) seeks a game: 180 seconds and 0 seconds a move, rated; "
                   "type \"accept 1\"."))
        << bob.seen;
    Write(bob.fd, "accept 1\r");
    ASSERT_TRUE(alice.Expect("Game 1 alice - bob created. 0 - 180 180 0 1500 1500\r\n"))
        << alice.seen;
    Write(alice.fd, "h2e2\r");
    ASSERT_TRUE(bob.Expect("Game 1 alice - bob 1 H2-E2 "));
    Write(bob.fd, "abort\r");
    ASSERT_TRUE(alice.Expect("Game 1 alice - bob Broken off: no result.\r\n")) << alice.seen;

    Write(alice.fd, "rematch\r");
    ASSERT_TRUE(bob.Expect("Type \"accept alice\""));
    Write(bob.fd, "accept alice\r");
    // The same terms, the colours reversed, the ratings as they were.
    ASSERT_TRUE(alice.Expect("Game 2 bob - alice created. 0 - 180 180 0 1500 1500\r\n"))
        << alice.seen;
    Write(carol.fd, "observe 2\r");
    ASSERT_TRUE(carol.Expect("observe: Game 2 bob - alice added"));
    Write(bob.fd, "h2e2\r");
    ASSERT_TRUE(alice.Expect("Game 2 bob - alice 1 H2-E2 "));
    ASSERT_TRUE(alice.Expect("\r\n"));
    std::smatch clocks;
    ASSERT_TRUE(std::regex_search(alice.seen, clocks,
                                  std::regex(R"(Game 2 bob - alice 1 H2-E2 (\d+) (\d+)\r\n)")))
        << alice.seen;
    usleep(1'100'000);  // black's clock moves a second, which the takeback gives back
    Write(alice.fd, "h9g7\r");
    ASSERT_TRUE(bob.Expect("Game 2 bob - alice 2 H9-G7 "));
    Write(alice.fd, "takeback\r");
    ASSERT_TRUE(bob.Expect("alice asks to take back a move"));
    Write(bob.fd, "takeback\r");
    const std::string undo = "Game 2 bob - alice 1 undo " + std::string(clocks[1]) + " " +
                             std::string(clocks[2]) + "\r\n";
    ASSERT_TRUE(alice.Expect(undo)) << alice.seen;
    ASSERT_TRUE(carol.Expect(undo)) << carol.seen;
    // The position is as it was: the same move is legal again.
    Write(alice.fd, "h9g7\r");
    ASSERT_TRUE(bob.Expect("Game 2 bob - alice 2 H9-G7 "));

    Write(carol.fd, "kibitz well played\r");
    ASSERT_TRUE(alice.Expect("carol kibitzes: well played\r\n"));
    ASSERT_TRUE(bob.Expect("carol kibitzes: well played\r\n"));
    Write(carol.fd, "whisper bob is worse\r");
    ASSERT_TRUE(carol.Expect("carol whispers: bob is worse\r\n"));
    for (TcpUser* player : {&alice, &bob}) {
      Write(player->fd, "sought\r");
      ASSERT_TRUE(player->Expect("Seeks: 0\r\n"));
      EXPECT_EQ(player->seen.find("whispers"), std::string::npos) << player->seen;
    }
    Write(bob.fd, "resign\r");
    ASSERT_TRUE(alice.Expect("Game 2 bob - alice Black wins: red resigns.\r\nGame saved\r\n"))
        << alice.seen;

    Write(alice.fd, "ignore carol\r");
    ASSERT_TRUE(alice.Expect("You ignore carol"));
    Write(carol.fd, "tell alice are you there\r");
    ASSERT_TRUE(carol.Expect("alice is not taking tells from you.\r\n"));
    Write(carol.fd, "kick bob\r");
    ASSERT_TRUE(carol.Expect("Only administrators can kick.\r\n"));
    Write(alice.fd, "who\r");
    ASSERT_TRUE(alice.Expect("  bob "));
    EXPECT_EQ(alice.seen.find("carol tells you"), std::string::npos);
    Write(root.fd, "ban bob\r");
    ASSERT_TRUE(root.Expect("bob is banned: the name cannot log in.\r\n"));
    ASSERT_TRUE(bob.Expect("An administrator has closed your connection.\r\n"));
    kill(qsrv.child->Pid(), SIGTERM);
    ASSERT_EQ(qsrv.child->Wait(5'000), 0);
  }
  Listening qsrv = Listen(dir / "qsrv.db");
  TcpUser alice, bob, carol;
  Enter(carol, qsrv.port, {"carol"});
  Write(carol.fd, "finger alice\r");
  ASSERT_TRUE(carol.Expect("alice: rating 1532P after 1 rated game, registered "));
  ASSERT_TRUE(carol.Expect("Games: 1 won, 0 lost, 0 drawn\r\nLast seen ")) << carol.seen;
  Write(carol.fd, "history bob\r");
  ASSERT_TRUE(carol.Expect("  42: red against alice, lost, ")) << carol.seen;
  ASSERT_TRUE(carol.Expect(", qsrv game 2\r\n")) << carol.seen;
  Enter(alice, qsrv.port, {"alice", "alice-pw"});
  Write(carol.fd, "tell alice and now\r");
  ASSERT_TRUE(carol.Expect("alice is not taking tells from you.\r\n"));
  bob.fd = ConnectTo(qsrv.port);
  ASSERT_TRUE(bob.Expect("login: "));
  Write(bob.fd, "bob\r");
  ASSERT_TRUE(bob.Expect("bob is banned from this server.\r\nlogin: ")) << bob.seen;
}

}  // namespace
