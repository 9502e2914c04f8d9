// qsrv fair to every user, as the real program on loopback TCP: a tell flood neither drops nor
// forfeits a slow reader, one address cannot take every place, idle users are let go while
// players are not, a level-1 engine reply is quick whatever long games others play and its
// clock is charged only for its search, and outside engine processes are reaped at the end.
#include <sys/prctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/fake_uci_engine.h"
#include "tests/server/qsrv_tcp.h"

namespace {

using namespace qsrv_tcp;

constexpr std::string_view kNotReading =
    "bob is not reading at the moment; your tell was not sent.";

// mallory challenges bob, bob accepts and reads 1 KB a second through a small buffer, as on a
// 9600 bit/s line; mallory's tells stop at what bob has not yet taken, and bob plays on.
TEST(QsrvFair, ATellFloodNeitherDropsNorForfeitsASlowReader) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd bob = Connect(port, 4096);
  ASSERT_TRUE(bob.Valid());
  std::string bob_seen;
  ASSERT_TRUE(ReadUntil(bob.Get(), bob_seen, "login: "));
  ASSERT_TRUE(SendAll(bob.Get(), "bob\r"));
  ASSERT_TRUE(ReadUntil(bob.Get(), bob_seen, "QSRV% "));
  Fd mallory = LogIn(port, "mallory");
  ASSERT_TRUE(mallory.Valid());
  ASSERT_NE(Ask(mallory.Get(), "match bob", "Challenge").find("Challenge sent to bob"),
            std::string::npos);
  ASSERT_NE(Ask(bob.Get(), "accept mallory", "Game 1").find("Game 1 mallory - bob created."),
            std::string::npos);

  std::atomic<bool> reading = true;
  std::string bob_read;
  std::thread slow_reader([&] {
    while (reading) {
      char buffer[1024];
      const ssize_t n = recv(bob.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) bob_read.append(buffer, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  const std::string tell = "tell bob " + std::string(200, 'x') + "\r";
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += tell;
  std::string mallory_seen;
  int told = 0;
  for (; told < 3'000 && mallory_seen.find(kNotReading) == std::string::npos; told += 100) {
    ASSERT_TRUE(SendAll(mallory.Get(), hundred + "who\r"));
    ASSERT_TRUE(ReadUntil(mallory.Get(), mallory_seen, "Users here"));
    ASSERT_TRUE(ReadUntil(mallory.Get(), mallory_seen, "QSRV% "));
  }
  EXPECT_NE(mallory_seen.find(kNotReading), std::string::npos) << "told " << told;
  // Far from all of it was queued: bob's buffers hold the rest.
  EXPECT_LT(told, 3'000);
  // bob is still here, still in his game, and no one lost it by forfeit. (He stops reading
  // meanwhile, so that what he has not taken stays over the bound.)
  reading = false;
  slow_reader.join();
  EXPECT_NE(Ask(mallory.Get(), "who", "Users here").find("  bob "), std::string::npos);
  EXPECT_NE(Ask(mallory.Get(), "games", "Games in progress").find("mallory"), std::string::npos);
  // A challenge is someone else's text too (with bob's buffer topped up first).
  ASSERT_NE(Ask(mallory.Get(), hundred + "who", "Users here").find("  bob "), std::string::npos);
  Fd carol = LogIn(port, "carol", "127.0.0.2");
  ASSERT_TRUE(carol.Valid());
  EXPECT_EQ(Ask(carol.Get(), "match bob", "bob"),
            "bob is not reading at the moment; your challenge was not sent.\r\nQSRV% ");
  EXPECT_EQ(bob_read.find("forfeit"), std::string::npos);
  // Once bob reads at speed, his game goes on.
  std::string rest;
  ASSERT_TRUE(SendAll(mallory.Get(), "h2e2\r"));
  EXPECT_TRUE(ReadUntil(bob.Get(), rest, "Game 1 mallory - bob 1 H2-E2 ", 20'000))
      << rest.substr(rest.size() > 300 ? rest.size() - 300 : 0);
  EXPECT_EQ(rest.find("forfeit"), std::string::npos);
}

// 64 idle users from one address used to fill every place; now the ninth from it is told and
// closed, and a user from elsewhere gets in.
TEST(QsrvFair, OneAddressCannotTakeEveryPlace) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  std::vector<Fd> idle;
  int refused = 0;
  for (int i = 0; i < 64; ++i) {
    Fd fd = Connect(port);
    ASSERT_TRUE(fd.Valid());
    std::string seen;
    ReadUntil(fd.Get(), seen, "login: ", 5'000);
    if (seen == "Sorry, 8 connections from your address are here already.\r\n") {
      // Closed after the one line.
      char byte;
      EXPECT_EQ(read(fd.Get(), &byte, 1), 0);
      ++refused;
      continue;
    }
    ASSERT_TRUE(SendAll(fd.Get(), "idle" + std::to_string(i) + "\r"));
    ASSERT_TRUE(ReadUntil(fd.Get(), seen, "QSRV% ")) << seen;
    idle.push_back(std::move(fd));
  }
  EXPECT_EQ(idle.size(), 8u);
  EXPECT_EQ(refused, 56);
  Fd alice = LogIn(port, "alice", "127.0.0.2");
  ASSERT_TRUE(alice.Valid());
  EXPECT_NE(Ask(alice.Get(), "who", "Users here").find("Users here: 9"), std::string::npos);
  // A place given back is free again for that address.
  ASSERT_NE(Ask(idle.back().Get(), "quit").find("Goodbye"), std::string::npos);
  idle.pop_back();
  Fd again;
  for (int tries = 0; tries < 50 && !again.Valid(); ++tries) {
    again = LogIn(port, "again");
    if (!again.Valid()) usleep(20'000);
  }
  EXPECT_TRUE(again.Valid());
}

TEST(QsrvFair, IdleUsersAreLetGoAndPlayersAreNot) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--idle-timeout", "2"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd idle = LogIn(port, "idle");
  Fd busy = LogIn(port, "busy");
  Fd red = LogIn(port, "red");
  Fd black = LogIn(port, "black");
  ASSERT_TRUE(idle.Valid() && busy.Valid() && red.Valid() && black.Valid());
  ASSERT_NE(Ask(red.Get(), "match black", "Challenge").find("Challenge sent"), std::string::npos);
  ASSERT_NE(Ask(black.Get(), "accept red", "Game 1").find("created"), std::string::npos);
  const auto start = Clock::now();
  // busy keeps talking; the players say nothing more, but play.
  while (Clock::now() - start < std::chrono::milliseconds(3'500)) {
    ASSERT_NE(Ask(busy.Get(), "who", "Users here").find("  busy "), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::string seen;
  ReadUntil(idle.Get(), seen, "the connection is closed first", 1'000);
  EXPECT_NE(seen.find("Nothing came from you for 2 seconds; the connection is closed.\r\n"),
            std::string::npos)
      << seen;
  const std::string who = Ask(busy.Get(), "who", "Users here");
  EXPECT_EQ(who.find("  idle "), std::string::npos) << who;
  for (const char* player : {"  red ", "  black "})
    EXPECT_NE(who.find(player), std::string::npos) << who;
}

TEST(QsrvFair, ALevelOneReplyIsQuickAndChargedOnlyForItsSearch) {
  // One worker: a level-1 search waits for a level-5 one, but its clock waits with it.
  {
    Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--engine-threads", "1", "--increment", "0"});
    const int port = qsrv.Port();
    ASSERT_GT(port, 0);
    EngineUser strong(port, "strong", "127.0.3.1");
    EngineUser quick(port, "quick", "127.0.3.2");
    ASSERT_TRUE(strong.Valid() && quick.Valid());
    strong.Play(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    quick.Play(1);
    const auto reply = quick.Reply(10'000);
    ASSERT_TRUE(reply) << quick.Seen();
    // It waited over a second, and its clock shows under a second used.
    EXPECT_GT(reply->first, 1'000);
    EXPECT_EQ(reply->second.first, 1800) << quick.Seen();
  }
  // Two workers and six users thinking long: the level-1 reply comes within a second.
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--engine-threads", "2"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  std::vector<std::unique_ptr<EngineUser>> strong;
  for (int i = 0; i < 6; ++i) {
    strong.push_back(std::make_unique<EngineUser>(port, "strong" + std::to_string(i),
                                                  "127.0.4." + std::to_string(i + 1)));
    ASSERT_TRUE(strong.back()->Valid());
    strong.back()->Play(5);
  }
  EngineUser quick(port, "quick", "127.0.4.100");
  ASSERT_TRUE(quick.Valid());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int game = 0; game < 3; ++game) {
    quick.Play(1);
    const auto reply = quick.Reply(15'000);
    ASSERT_TRUE(reply) << quick.Seen();
    EXPECT_LT(reply->first, 1'000) << game;
    EXPECT_EQ(reply->second.first, 1810) << quick.Seen();
    quick.Resign();
  }
}

// While it lives, processes orphaned below the test become the test's children.
struct Subreaper {
  Subreaper() { ok = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  bool ok;
};

// The test process adopts what qsrv leaves behind, so an engine process qsrv did not reap
// would stay here as a zombie.
TEST(QsrvFair, OutsideEngineProcessesAreReapedWhenQsrvIsTerminated) {
  const Subreaper subreaper;
  ASSERT_TRUE(subreaper.ok);
  const std::string log = qsrv_test::FakeEngineLogPath("qsrv_reaped_engine");
  std::vector<int> pids;
  {
    Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--engine-threads", "2", "--engine",
               "sh " + qsrv_test::kFakeEngine + " " + log + " h3e3"});
    const int port = qsrv.Port();
    ASSERT_GT(port, 0);
    std::vector<std::unique_ptr<EngineUser>> users;
    for (int i = 0; i < 2; ++i) {
      users.push_back(std::make_unique<EngineUser>(port, "user" + std::to_string(i),
                                                   "127.0.5." + std::to_string(i + 1)));
      ASSERT_TRUE(users.back()->Valid());
      users.back()->Play(1);
    }
    for (auto& user : users) ASSERT_TRUE(user->Reply(10'000)) << user->Seen();
    std::ifstream in(log);
    std::string what;
    for (int pid; in >> what >> pid;)
      if (what == "start") pids.push_back(pid);
    ASSERT_FALSE(pids.empty());
    ASSERT_EQ(kill(qsrv.Pid(), SIGTERM), 0);
    EXPECT_EQ(qsrv.Wait(5'000), 0);
  }
  for (int pid : pids) {
    siginfo_t info{};
    EXPECT_NE(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG), 0)
        << "engine " << pid << " was left to this process";
    EXPECT_EQ(kill(pid, 0), -1) << pid;
  }
}

}  // namespace
