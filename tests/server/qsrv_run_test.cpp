// The qsrv program itself: a scripted game on a raw pty (as the client's exec: line runs
// it), two TCP users and an observer, and the perft command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/server_line.h"
#include "tests/server/qsrv_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace qsrv_test;

// Drives qsrv as a child process and checks what it writes and the status it exits with. The
// interactive tests are dialogues: a command goes out, then the test waits for the text that
// proves it was handled, because the next command often depends on it. What is read piles up in
// one string per connection, so whole sessions can be searched afterwards. The later tests run a
// command line once per table row and compare its output and exit status. Tests share no state,
// since each starts processes of its own.
TEST(QsrvStdio, ScriptedGameOnARawPty) {
  auto qsrv = SpawnOnPty({kQsrv, "--stdio", "--name", "alice", "--exhibitions", "0"});
  const int fd = qsrv->Fd();
  std::string seen;
  ASSERT_TRUE(ReadUntil(fd, seen, "QSRV% "));
  // Lines end with CR alone, as the client sends them.
  Write(fd, "set client on\r");
  Write(fd, "play 1\r");
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 created. 0 - 1800 1800 10 1500 1200\r\n"))
      << seen;
  Write(fd, "h2e2\r");
  // The match stops after the move, because the clock readings that follow vary from run to run.
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 1 H2-E2 ")) << seen;
  // The engine's reply cannot be predicted, so only its number is matched. Waiting for it also
  // makes it red's turn again before h0g2 is sent.
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 2 ")) << seen;
  Write(fd, "h0g2\r");
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 4 ")) << seen;
  Write(fd, "resign\r");
  ASSERT_TRUE(ReadUntil(fd, seen,
                        "Game 1 alice - Engine1 Black wins: red resigns.\r\n"
                        "Game saved\r\nQSRV% \r\n"))
      << seen;
  Write(fd, "quit\r");
  ASSERT_TRUE(ReadUntil(fd, seen, "Goodbye, alice.\r\n"));
  EXPECT_EQ(qsrv->Wait(5'000), 0);
  ExpectCleanLines(seen);

  // Every line after "set client on" is read by the client as intended.
  const size_t client_from = seen.find("QSRV% \r\n");
  ASSERT_NE(client_from, std::string::npos);
  int moves = 0;
  for (size_t start = client_from, end; (end = seen.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = seen.substr(start, end - start);
    if (line.empty()) continue;
    const LineForm form = ReadServerLine(line.c_str()).form;
    // The lines that announce the game and its result share this prefix, so the form the client
    // reads is what singles out the moves.
    if (line.starts_with("Game 1 alice - Engine1 ") && form == LineForm::kMove) ++moves;
    // A prompt with more on its line would swallow that line in the client.
    if (line.starts_with("QSRV%")) {
      EXPECT_EQ(line, "QSRV% ");
    }
  }
  // Half-moves are counted: h2e2, the engine's reply, h0g2 and the second reply.
  EXPECT_EQ(moves, 4);
}

TEST(QsrvStdio, GamesFromAFileAreTheStoredGamesUnderTheFilesName) {
  test_support::ScratchDir dir("qsrv-games");
  // The second game is the one left out: its rook on a0 cannot reach a5 past the pawn on a3. The
  // stream is a temporary, closed at the end of this statement, so the file is complete before
  // qsrv starts.
  std::ofstream(dir / "club.pgn") << "[Event \"Club night\"]\n[Red \"Ann\"]\n[Black \"Bo\"]\n\n"
                                     "1. h2e2 h9g7 2. h0g2 *\n\n"
                                     "[Red \"Cy\"]\n[Black \"Di\"]\n\n1. a0a5 *\n";
  auto qsrv =
      SpawnOnPty({kQsrv, "--stdio", "--exhibitions", "0", "--games", (dir / "club.pgn").string()});
  std::string seen;
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), seen, "QSRV% "));
  EXPECT_NE(seen.find("qsrv: 1 stored games left out for moves that are not legal"),
            std::string::npos)
      << seen;
  Write(qsrv->Fd(), "stored\r");
  // The event name ends the line checked below, so once it has come the whole of that line is in
  // the text.
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), seen, "Club night"));
  EXPECT_NE(seen.find("Stored games: 1, page 1 of 1 (games from club.pgn; then games played here)"
                      "\r\n  1: Ann - Bo, 3 moves, Club night"),
            std::string::npos)
      << seen;
}

TEST(QsrvTcp, TwoUsersPlayWhileAThirdObserves) {
  auto qsrv = SpawnWithPipe({kQsrv, "--listen", "0", "--exhibitions", "0"});
  std::string banner;
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), banner, "\n")) << banner;
  // Port 0 lets the system choose, so the real number is taken from the banner: in "qsrv:
  // listening on port 40123" it is what follows the last space.
  const int port = std::stoi(banner.substr(banner.rfind(' ') + 1));

  TcpUser alice, bob, carol;
  // The first element spells out std::pair, which fixes the type that the bare braces after it
  // convert to.
  for (auto [user, name] : {std::pair{&alice, "alice"}, {&bob, "bob"}, {&carol, "carol"}}) {
    user->fd = ConnectTo(port);
    ASSERT_GE(user->fd, 0);
    ASSERT_TRUE(user->Expect("login: "));
    Write(user->fd, std::string(name) + "\r\n");
    ASSERT_TRUE(user->Expect("QSRV% ")) << user->seen;
  }
  // Once logged in, a line starting with "login:" is an ordinary command, and the answer names
  // only its first word. This line ends with LF, the names above with CR LF and bob's commands
  // with CR: the server must take all three.
  Write(carol.fd, "login: is not asked again\n");
  ASSERT_TRUE(carol.Expect("Unknown command: login:."));
  Write(alice.fd, "match bob 1 0\n");
  ASSERT_TRUE(bob.Expect("Type \"accept alice\""));
  Write(bob.fd, "accept alice\r");
  // "match bob 1 0" asks for one minute and no increment, shown as 60 seconds for each side and
  // then 0.
  const std::string created = "Game 1 alice - bob created. 0 - 60 60 0 1500 1500\r\n";
  ASSERT_TRUE(alice.Expect(created));
  ASSERT_TRUE(bob.Expect(created));
  Write(carol.fd, "ob 1\r");
  // Red's clock runs meanwhile, so its seconds are read rather than matched.
  const std::string added = "observe: Game 1 alice - bob added to observation list. 0 - ";
  ASSERT_TRUE(carol.Expect(added));
  // Waiting for the tail ensures that the line is complete before it is cut out at its CR.
  ASSERT_TRUE(carol.Expect(" 0 1500 1500\r\n"));
  const size_t at = carol.seen.find(added);
  const std::string line = carol.seen.substr(at, carol.seen.find('\r', at) - at);
  const ServerLine reading = ReadServerLine(line.c_str());
  EXPECT_EQ(reading.form, LineForm::kAdded);
  // Red may have used up to ten of the 60 seconds by now; black's clock has not started, so it
  // must read exactly 60.
  EXPECT_GE(reading.red_time, 50);
  EXPECT_EQ(reading.black_time, 60);
  Write(alice.fd, "H2-E2\r");
  Write(bob.fd, "h9g7\r");
  for (TcpUser* user : {&alice, &bob, &carol}) {
    // Both spellings, "H2-E2" and "h9g7", come back in the one form, to the players and the
    // observer alike.
    ASSERT_TRUE(user->Expect("Game 1 alice - bob 1 H2-E2 ")) << user->seen;
    ASSERT_TRUE(user->Expect("Game 1 alice - bob 2 H9-G7 ")) << user->seen;
  }
  Write(bob.fd, "resign\r");
  for (TcpUser* user : {&alice, &bob, &carol}) {
    ASSERT_TRUE(user->Expect("Game 1 alice - bob Red wins: black resigns.\r\nGame saved\r\n"))
        << user->seen;
    ExpectCleanLines(user->seen);
  }
  // A user who quits is let go, and is gone from the list.
  Write(bob.fd, "quit\r");
  ASSERT_TRUE(bob.Expect("Goodbye, bob.\r\n"));
  EXPECT_FALSE(bob.Expect("the connection closes first"));
  Write(carol.fd, "who\r");
  ASSERT_TRUE(carol.Expect("  carol       1500  idle\r\n"));
  // The two leading spaces match a row of the list; the game lines seen earlier hold "- bob " with
  // one space and do not count.
  EXPECT_EQ(carol.seen.find("  bob "), std::string::npos);
}

// Perft counts the move sequences of the given length from a position, the opening one unless
// --fen gives another. The second row spells out that same opening position. Arguments that cannot
// be used must end with status 2.
TEST(QsrvPerft, CountsFromTheCommandLine) {
  struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{kQsrv, "--perft", "3"}, "79666\n", 0},
      {{kQsrv, "--perft", "2", "--fen",
        "rheakaehr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RHEAKAEHR w - - 0 1"},
       "1920\n",
       0},
      {{kQsrv, "--perft", "1", "--fen", "not a position"}, "", 2},
      // More pieces than the moves of any real position have room for.
      {{kQsrv, "--perft", "1", "--fen",
        "rrrrkrrrr/rrrrrrrrr/rrrrrrrrr/rrrrrrrrr/9/9/RRRRRRRRR/RRRRRRRRR/RRRRRRRRR/RRRRKRRRR w"},
       "",
       2},
      {{kQsrv, "--perft"}, "", 2},
  };
  for (auto& c : cases) {
    auto qsrv = SpawnWithPipe(c.args);
    std::string out;
    // The result is not checked: a refused command line prints no count, and the read then ends
    // when the pipe closes.
    ReadUntil(qsrv->Fd(), out, "\n", 10'000);
    EXPECT_EQ(qsrv->Wait(10'000), c.status) << c.args.back();
    if (!c.out.empty()) {
      EXPECT_EQ(out, c.out);
    }
  }
}

// Asked for, the usage is the answer: standard output and success. A command line that is not
// understood gets it on standard error with status 2, as before.
TEST(QsrvUsage, HelpOnStandardOutputMistakesOnStandardError) {
  test_support::ScratchDir dir("qsrv-usage");
  const struct {
    std::string args;
    int status;
    // Which stream must hold the usage; the other must stay empty. The rows also fix the
    // precedence: --help wins after a valid option, but not after an unknown one.
    bool on_stdout;
  } cases[] = {{"--help", 0, true},
               {"--stdio --help", 0, true},
               {"--bogus", 2, false},
               {"--bogus --help", 2, false},
               {"", 2, false}};
  for (const auto& c : cases) {
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    // The shell splits the arguments and empties both files on each run, so nothing is left from
    // the row before. The result is a wait status, hence WIFEXITED before the exit code is taken.
    const int status = std::system((kQsrv + " " + c.args + " >" + out + " 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    const auto read = [](const std::string& path) {
      std::ifstream in(path);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string usage = read(c.on_stdout ? out : err);
    EXPECT_TRUE(usage.starts_with("Usage: qsrv --stdio")) << c.args << ": " << usage;
    EXPECT_EQ(read(c.on_stdout ? err : out), "") << c.args;
  }
}

}  // namespace
