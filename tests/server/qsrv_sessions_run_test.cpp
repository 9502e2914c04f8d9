// The real qsrv over TCP when a line drops and comes back, and when games are adjourned and
// resumed: one login prompt for a client that sends its mode at it, the clocks said to stand
// while a player is away and to run again, an adjourned game's boards closed with a result
// line, the old game a client gives up answered with nothing, and the observers brought back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/server_line.h"
#include "tests/server/qsrv_child.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace qsrv_test;

// Connects as a client does: its mode at the login prompt, then the name.
void Enter(TcpUser& user, int port, const std::string& name) {
  user.seen.clear();
  if (user.fd >= 0) close(user.fd);
  user.fd = ConnectTo(port);
  ASSERT_GE(user.fd, 0);
  ASSERT_TRUE(user.Expect("login: "));
  Write(user.fd, "set client on\r" + name + "\r");
  ASSERT_TRUE(user.Expect("QSRV% \r\n")) << user.seen;
}

void Drop(TcpUser& user) {
  close(user.fd);
  user.fd = -1;
}

// The complete lines of the text, CR LF taken off.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.substr(0, text.rfind('\n') + 1));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The first whole line of the text that starts with `start`, if any.
std::optional<std::string> LineStarting(const std::string& text, const std::string& start) {
  for (const std::string& line : Lines(text))
    if (line.starts_with(start)) return line;
  return std::nullopt;
}

// The game the client's reader shows after these lines, as its forms have it: created and added
// lines show their game, a result line ends the game shown, a removed line the game it names.
int64_t ShownAfter(const std::string& text) {
  int64_t shown = 0;
  for (const std::string& line : Lines(text)) {
    const ServerLine l = ReadServerLine(line.c_str());
    if (l.form == LineForm::kCreated || l.form == LineForm::kAdded) shown = l.game;
    if (l.form == LineForm::kResult) shown = 0;
    if (l.form == LineForm::kRemoved && l.game == shown) shown = 0;
  }
  return shown;
}

// Alice challenges Bob and Bob accepts; both see the created line.
void StartMatch(TcpUser& alice, TcpUser& bob, const std::string& created) {
  Write(alice.fd, "match bob 5 0\r");
  ASSERT_TRUE(bob.Expect("accept alice"));
  Write(bob.fd, "accept alice\r");
  ASSERT_TRUE(alice.Expect(created)) << alice.seen;
  ASSERT_TRUE(bob.Expect(created)) << bob.seen;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// What the prompt answers a line with: the text up to the next prompt.
std::string Answer(TcpUser& user, const std::string& line) {
  user.seen.clear();
  Write(user.fd, line + "\r");
  if (!user.Expect("QSRV% \r\n")) return "(no prompt) " + user.seen;
  return user.seen;
}

// A client sends its mode as the login prompt stands, on every connection: the prompt stands
// and is not asked again, and a name or a wrong line after it is answered as ever.
TEST(QsrvSessions, AClientsModeAtTheLoginPromptLeavesOnePrompt) {
  test_support::ScratchDir dir("qsrv-login-once");
  Listening qsrv = Listen(dir / "qsrv.db");
  ASSERT_GT(qsrv.port, 0);
  TcpUser alice;
  alice.fd = ConnectTo(qsrv.port);
  ASSERT_TRUE(alice.Expect("login: "));
  Write(alice.fd, "set client on\r");
  // Nothing comes for the mode; a bad name after it is asked again, once.
  Write(alice.fd, "no-such-name!\r");
  ASSERT_TRUE(alice.Expect("A name is 1 to 10 letters, digits or underscores.\r\nlogin: "));
  Write(alice.fd, "alice\r");
  ASSERT_TRUE(alice.Expect("QSRV% \r\n")) << alice.seen;
  EXPECT_EQ(alice.seen.rfind("login: \r\nA name is", 0), 0u) << alice.seen;
  EXPECT_EQ(Count(alice.seen, "login: "), 2u) << alice.seen;
}

// While bob's line is down the game's clocks stand, and alice and an observer who comes
// meanwhile are told so, with the clocks as they stand; bob back, they are told they run again,
// from the same figures.
TEST(QsrvSessions, TheClocksStandWhileAPlayerIsAwayAndEveryoneIsToldSo) {
  test_support::ScratchDir dir("qsrv-clocks-stand");
  Listening qsrv = Listen(dir / "qsrv.db", {"--reconnect-seconds", "20"});
  TcpUser alice, bob, carol;
  Enter(alice, qsrv.port, "alice");
  Enter(bob, qsrv.port, "bob");
  Enter(carol, qsrv.port, "carol");
  StartMatch(alice, bob, "Game 1 alice - bob created. 0 - 300 300 0 1500 1500\r\n");
  Write(alice.fd, "h2e2\r");
  ASSERT_TRUE(bob.Expect("Game 1 alice - bob 1 H2-E2 300 300\r\n")) << bob.seen;
  sleep(1);  // black's clock runs a second
  Drop(bob);
  ASSERT_TRUE(alice.Expect("Game 1 alice - bob clocks stand 300 "));
  const std::optional<std::string> stand = LineStarting(alice.seen, "Game 1 alice - bob clocks");
  ASSERT_TRUE(stand) << alice.seen;
  const ServerLine as_text = ReadServerLine(stand->c_str());
  EXPECT_EQ(as_text.form, LineForm::kText) << "a client that does not know it shows it";
  std::istringstream fields(stand->substr(std::string("Game 1 alice - bob clocks stand").size()));
  int red = 0, black = 0;
  ASSERT_TRUE(fields >> red >> black) << *stand;
  EXPECT_EQ(red, 300);
  EXPECT_GE(black, 298);
  EXPECT_LE(black, 299);

  // Two seconds on, an observer is shown the same clocks, standing.
  sleep(2);
  carol.seen.clear();
  Write(carol.fd, "observe 1\r");
  const std::string added = "observe: Game 1 alice - bob added to observation list. 1 H2-E2 " +
                            std::to_string(red) + " " + std::to_string(black) + " 0 1500 1500\r\n";
  ASSERT_TRUE(carol.Expect(added)) << carol.seen;
  ASSERT_TRUE(carol.Expect("(1) H2-E2\r\n" + *stand + "\r\n")) << carol.seen;

  alice.seen.clear();
  Enter(bob, qsrv.port, "bob");
  ASSERT_TRUE(bob.Expect("Game 1 alice - bob created. 1 H2-E2 " + std::to_string(red) + " " +
                         std::to_string(black) + " "))
      << bob.seen;
  const std::string run =
      "Game 1 alice - bob clocks run " + std::to_string(red) + " " + std::to_string(black) + "\r\n";
  ASSERT_TRUE(alice.Expect(run)) << alice.seen;
  ASSERT_TRUE(carol.Expect(run)) << carol.seen;
  EXPECT_EQ(bob.seen.find("clocks run"), std::string::npos) << "its created line says it all";
}

// bob's line drops and the game is adjourned: the boards of alice and of carol, who observed,
// are closed by a result line. bob back, "resume" brings the game back under a new number with
// carol observing it again; bob's client gives up the game it still showed, and is answered
// with nothing, while the same line typed again is answered as ever.
TEST(QsrvSessions, AnAdjournedGameClosesItsBoardsAndComesBackWithItsObservers) {
  test_support::ScratchDir dir("qsrv-adjourned-boards");
  Listening qsrv = Listen(dir / "qsrv.db", {"--reconnect-seconds", "1"});
  TcpUser alice, bob, carol;
  Enter(alice, qsrv.port, "alice");
  Enter(bob, qsrv.port, "bob");
  Enter(carol, qsrv.port, "carol");
  StartMatch(alice, bob, "Game 1 alice - bob created. 0 - 300 300 0 1500 1500\r\n");
  Write(carol.fd, "observe 1\r");
  ASSERT_TRUE(carol.Expect("observe: Game 1 alice - bob added"));
  Write(alice.fd, "h2e2\r");
  ASSERT_TRUE(bob.Expect("Game 1 alice - bob 1 H2-E2 "));
  ASSERT_EQ(ShownAfter(bob.seen), 1);
  Drop(bob);
  const std::string closed = "Game 1 alice - bob Broken off: adjourned.\r\n";
  ASSERT_TRUE(alice.Expect(closed)) << alice.seen;
  ASSERT_TRUE(carol.Expect(closed)) << carol.seen;
  ASSERT_TRUE(alice.Expect("Your game with bob is adjourned"));
  const std::optional<std::string> result = LineStarting(alice.seen, "Game 1 alice - bob B");
  ASSERT_TRUE(result);
  const ServerLine read = ReadServerLine(result->c_str());
  EXPECT_EQ(read.form, LineForm::kResult);
  EXPECT_LE(result->size() - read.result_at, 24u) << "the room beside the game number";
  EXPECT_EQ(ShownAfter(alice.seen), 0);
  EXPECT_EQ(ShownAfter(carol.seen), 0);

  Enter(bob, qsrv.port, "bob");
  carol.seen.clear();
  Write(bob.fd, "resume\r");
  ASSERT_TRUE(bob.Expect("Game 2 alice - bob created. 1 H2-E2 ")) << bob.seen;
  ASSERT_TRUE(carol.Expect("observe: Game 2 alice - bob added to observation list. 1 H2-E2 "))
      << carol.seen;
  ASSERT_TRUE(carol.Expect("(1) H2-E2\r\n"));
  ASSERT_TRUE(bob.Expect("QSRV% \r\n"));

  // bob's client showed game 1 when its line dropped and gives it up now, as a client does.
  EXPECT_EQ(Answer(bob, "ob 1"), "QSRV% \r\n");
  EXPECT_EQ(Answer(bob, "ob 1"), "There is no game 1 in progress.\r\nQSRV% \r\n");
  EXPECT_EQ(Answer(bob, "ob 5"), "There is no game 5 in progress.\r\nQSRV% \r\n");
  Write(carol.fd, "games\r");
  ASSERT_TRUE(carol.Expect("  2: alice - bob, 1 move, 1 observer\r\n")) << carol.seen;
}

// A shutdown closes every board of the games it adjourns; the next qsrv takes the game up with
// "resume", and nobody's client is left showing the old game, so nothing is given up in vain.
TEST(QsrvSessions, AShutdownClosesTheBoardsOfTheGamesItAdjourns) {
  test_support::ScratchDir dir("qsrv-shutdown-boards");
  {
    Listening qsrv = Listen(dir / "qsrv.db");
    TcpUser alice, bob, carol;
    Enter(alice, qsrv.port, "alice");
    Enter(bob, qsrv.port, "bob");
    Enter(carol, qsrv.port, "carol");
    StartMatch(alice, bob, "Game 1 alice - bob created. 0 - 300 300 0 1500 1500\r\n");
    Write(carol.fd, "observe 1\r");
    ASSERT_TRUE(carol.Expect("observe: Game 1 alice - bob added"));
    ASSERT_EQ(kill(qsrv.child->Pid(), SIGTERM), 0);
    for (TcpUser* user : {&alice, &bob, &carol}) {
      ASSERT_TRUE(user->Expect("The server is shutting down.\r\n"));
      ASSERT_TRUE(user->Expect("Game 1 alice - bob Broken off: adjourned.\r\n")) << user->seen;
      EXPECT_EQ(ShownAfter(user->seen), 0);
    }
    EXPECT_EQ(qsrv.child->Wait(5'000), 0);
  }
  Listening qsrv = Listen(dir / "qsrv.db");
  TcpUser alice, bob;
  Enter(alice, qsrv.port, "alice");
  Enter(bob, qsrv.port, "bob");
  Write(alice.fd, "resume\r");
  ASSERT_TRUE(bob.Expect("Game 1 alice - bob created. 0 - ")) << bob.seen;
  ASSERT_TRUE(alice.Expect("QSRV% \r\n"));
  EXPECT_EQ(alice.seen.find("There is no game"), std::string::npos) << alice.seen;
}

// qsrv is killed in the middle of a game, so nobody's board is closed; the next one plays an
// exhibition under the old game's number, and the game resumed gets another. Both clients give
// up the old number as they are shown the new one, and hear nothing back; asked again by hand,
// it is answered.
TEST(QsrvSessions, AfterAKillTheOldGameGivenUpIsAnsweredWithNothing) {
  test_support::ScratchDir dir("qsrv-kill-given-up");
  {
    Listening qsrv = Listen(dir / "qsrv.db");
    TcpUser alice, bob;
    Enter(alice, qsrv.port, "alice");
    Enter(bob, qsrv.port, "bob");
    StartMatch(alice, bob, "Game 1 alice - bob created. 0 - 300 300 0 1500 1500\r\n");
    Write(alice.fd, "h2e2\r");
    ASSERT_TRUE(bob.Expect("Game 1 alice - bob 1 H2-E2 "));
    kill(qsrv.child->Pid(), SIGKILL);
    qsrv.child->Wait(5'000);
    EXPECT_EQ(ShownAfter(alice.seen), 1);
  }
  Listening qsrv = Listen(dir / "qsrv.db", {"--exhibitions", "1"});
  TcpUser alice, bob;
  Enter(alice, qsrv.port, "alice");
  Enter(bob, qsrv.port, "bob");
  Write(alice.fd, "resume\r");
  ASSERT_TRUE(alice.Expect("Game 2 alice - bob created. 1 H2-E2 ")) << alice.seen;
  ASSERT_TRUE(bob.Expect("Game 2 alice - bob created. 1 H2-E2 ")) << bob.seen;
  ASSERT_TRUE(alice.Expect("QSRV% \r\n"));
  ASSERT_TRUE(bob.Expect("QSRV% \r\n"));
  for (TcpUser* user : {&alice, &bob}) {
    EXPECT_EQ(Answer(*user, "ob 1"), "QSRV% \r\n");
    EXPECT_EQ(Answer(*user, "ob 1"),
              "You are playing game 2; you can observe when it is over.\r\nQSRV% \r\n");
  }
}

}  // namespace
