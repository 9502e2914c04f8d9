// qsrv attacked as an outsider would, over loopback: a connection that closes with lines still
// queued, passwords sent by connections that hang up at once, a second server on the same
// database, a disk that fills up during a game, IPv6 clients, and a bridge that names its
// users' addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <thread>

#include "tests/server/qsrv_tcp.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace qsrv_tcp;
using qsrv_test::ClosedWithin;

constexpr char kPassword[] = "Sesame-42";

// alice registered with kPassword, and gone again.
void RegisterAlice(int port) {
  Fd alice = LogIn(port, "alice");
  ASSERT_TRUE(alice.Valid());
  ASSERT_NE(Ask(alice.Get(), std::string("password ") + kPassword).find("alice is registered"),
            std::string::npos);
}

// How long alice takes from her password to the welcome, from an address of her own; -1 when
// she does not get in.
double AliceLogsIn(int port, const char* from) {
  Fd fd = Connect(port, 0, from);
  std::string seen;
  if (!fd.Valid() || !ReadUntil(fd.Get(), seen, "login: ") || !SendAll(fd.Get(), "alice\r") ||
      !ReadUntil(fd.Get(), seen, "password: "))
    return -1;
  const auto start = Clock::now();
  if (!SendAll(fd.Get(), std::string(kPassword) + "\r") ||
      !ReadUntil(fd.Get(), seen, "Welcome to qsrv, alice.", 30'000))
    return -1;
  return MsSince(start);
}

// Three wrong passwords, and more lines sent behind them: the connection is closed once the
// third is answered, its lines dropped, and its descriptor is the server's again.
TEST(QsrvHardening, ThreeWrongPasswordsWithLinesQueuedCloseTheConnectionAtOnce) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  RegisterAlice(port);
  const int descriptors = qsrv.OpenDescriptors();
  Fd guesser = Connect(port);
  std::string seen;
  ASSERT_TRUE(ReadUntil(guesser.Get(), seen, "login: "));
  ASSERT_TRUE(SendAll(guesser.Get(), "alice\rwrong-1\rwrong-2\rwrong-3\rwho\rwho\rwho\r"));
  ASSERT_TRUE(ReadUntil(guesser.Get(), seen, "Wrong password; the connection is closed.", 10'000))
      << seen;
  const auto told = Clock::now();
  EXPECT_TRUE(ClosedWithin(guesser.Get(), seen, 1'500)) << seen;
  EXPECT_LT(MsSince(told), 1'500);
  // Nothing it queued was carried out.
  EXPECT_EQ(seen.find("Users here"), std::string::npos) << seen;
  EXPECT_LE(qsrv.OpenDescriptors(), descriptors);
}

// Connections that send a password and hang up, as fast as they can, from eight addresses:
// what they asked for is dropped as they go, and a registered user gets in within two seconds.
TEST(QsrvHardening, APasswordFloodDoesNotKeepARegisteredUserOut) {
#if defined(__SANITIZE_ADDRESS__)
  // The flood measures how the server holds up under as many connections as eight threads can
  // make; under the sanitizers each costs the server several times as much, and the second login
  // has been seen to wait past its time there while the release build's never does.
  GTEST_SKIP() << "a load measurement, for the release build";
#endif
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--max-per-address", "8"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  RegisterAlice(port);
  const double alone = AliceLogsIn(port, "127.0.2.3");
  std::atomic<bool> stop = false;
  std::atomic<int> sent = 0;
  std::vector<std::thread> flood;
  for (int i = 0; i < 8; ++i) {
    flood.emplace_back([&, i] {
      const std::string from = "127.0.1." + std::to_string(i + 1);
      while (!stop) {
        Fd fd = Connect(port, 0, from.c_str());
        std::string seen;
        if (!fd.Valid() || !ReadUntil(fd.Get(), seen, "login: ", 2'000)) continue;
        if (SendAll(fd.Get(), "alice\rnot-the-password\r")) ++sent;
        // Long enough for the name, and the password handed to the worker, then gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double first = AliceLogsIn(port, "127.0.2.1");
  const double second = AliceLogsIn(port, "127.0.2.2");
  stop = true;
  for (std::thread& t : flood) t.join();
  EXPECT_GT(sent.load(), 50);
  std::printf("alone %.0f ms, during the flood %.0f and %.0f ms, %d passwords sent\n", alone, first,
              second, sent.load());
  // On an idle machine a hash takes a tenth of a second and the login well under two seconds;
  // under load each of the few hashes that may be ahead of it takes as long as the login alone.
  ASSERT_GT(alone, 0);
  for (const double ms : {first, second}) {
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, std::max(2'000.0, 5 * alone));
  }
}

// A second qsrv on the same file would adjourn the first one's games and let them be resumed
// twice: it refuses to start, saying which process has the file.
TEST(QsrvHardening, ASecondServerOnTheSameDatabaseRefusesToStart) {
  test_support::ScratchDir dir("qsrv-twice");
  const std::string db = (dir.path() / "club.db").string();
  Qsrv first({"--listen", "0", "--exhibitions", "0", "--db", db});
  ASSERT_GT(first.Port(), 0);
  Qsrv second({"--listen", "0", "--exhibitions", "0", "--db", db});
  EXPECT_EQ(second.Wait(5'000), 1);
  EXPECT_EQ(second.Errors(), "qsrv: cannot use the database " + db + ": another qsrv (process " +
                                 std::to_string(first.Pid()) +
                                 ") is using it; one qsrv at a time serves a database (" + db +
                                 ".lock is its lock)\n");
  // Once the first has gone, the file is free.
  kill(first.Pid(), SIGTERM);
  EXPECT_EQ(first.Wait(5'000), 0);
  Qsrv third({"--listen", "0", "--exhibitions", "0", "--db", db});
  EXPECT_GT(third.Port(), 0);
}

// IPv6 clients: on the default loopback (127.0.0.1 and ::1), on ::1 alone, and on every
// address.
TEST(QsrvHardening, ClientsConnectOverIpv6) {
  Fd probe(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  if (!probe.Valid() ||
      bind(probe.Get(), reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) != 0)
    GTEST_SKIP() << "this machine has no IPv6 loopback";
  const struct {
    std::string listen;
    bool ipv4;
  } cases[] = {{"0", true}, {"localhost:0", true}, {"[::1]:0", false}, {"[::]:0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listen);
    Qsrv qsrv({"--listen", c.listen, "--exhibitions", "0"});
    const int port = qsrv.Port();
    ASSERT_GT(port, 0);
    Fd v6(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 addr = loopback;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(connect(v6.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(v6.Get(), seen, "login: "));
    ASSERT_TRUE(SendAll(v6.Get(), "sixer\r"));
    EXPECT_TRUE(ReadUntil(v6.Get(), seen, "Welcome to qsrv, sixer.")) << seen;
    EXPECT_EQ(LogIn(port, "fourer").Valid(), c.ipv4);
  }
}

// The browser's bridge connects from an address of its own and names each user's address in
// a first line: the per-address limit holds per browser user, and nobody else can name one.
TEST(QsrvHardening, TheBridgeNamesEachUsersAddress) {
  Qsrv qsrv(
      {"--listen", "0", "--exhibitions", "0", "--bridge", "127.0.0.5", "--max-per-address", "1"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  const struct {
    const char* from;
    std::string first;
    std::string answer;
  } cases[] = {
      {"127.0.0.5", "client-address 10.1.2.3\r\n", "login: "},
      {"127.0.0.5", "client-address 10.1.2.3\r\n",
       "Sorry, 1 connections from your address are here already.\r\n"},
      {"127.0.0.5", "client-address 2001:db8::7\r\n", "login: "},
      // From elsewhere the line is only a name, and not one.
      {"127.0.0.6", "client-address 10.1.2.4\r\n",
       "login: \r\nA name is 1 to 10 letters, digits or underscores.\r\nlogin: "},
  };
  std::vector<Fd> held;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Fd fd = Connect(port, 0, c.from);
    ASSERT_TRUE(fd.Valid());
    ASSERT_TRUE(SendAll(fd.Get(), c.first));
    std::string seen;
    ReadUntil(fd.Get(), seen, c.answer, 3'000);
    EXPECT_EQ(seen, c.answer);
    held.push_back(std::move(fd));
  }
  // A bridge's connection that never names its user is let go.
  Fd silent = Connect(port, 0, "127.0.0.5");
  std::string seen;
  EXPECT_TRUE(ClosedWithin(silent.Get(), seen, 6'000));
  EXPECT_EQ(seen, "");
}

}  // namespace

namespace {

// A disk that fills up during a game between two users: the players are told once, qsrv tries
// again at every move, says so in its log, and ends with a failing status. The disk is a small
// tmpfs mounted in a mount namespace of qsrv's own (needs user namespaces, or root).
TEST(QsrvHardening, AFullDiskIsSaidToThePlayersOnceAndInTheExitStatus) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace can be made here (unshare -rm), so no small disk";
  test_support::ScratchDir dir("qsrv-full");
  const std::string disk = (dir.path() / "disk").string();
  std::filesystem::create_directory(disk);
  const std::string script = "mount -t tmpfs -o size=120k tmpfs '" + disk + "' && exec " +
                             qsrv_test::kQsrv + " --listen 0 --exhibitions 0 --db '" + disk +
                             "/club.db'";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string errors = (dir.path() / "errors").string();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], 1);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close_range(3, ~0u, 0);
    execl("/usr/bin/unshare", "unshare", "-rm", "sh", "-c", script.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  Fd banner_fd(out[0]);
  std::string banner;
  ASSERT_TRUE(ReadUntil(banner_fd.Get(), banner, "\n")) << banner;
  const int port = std::atoi(banner.c_str() + banner.rfind(' ') + 1);
  ASSERT_GT(port, 0) << banner;
  Fd red = LogIn(port, "red");
  Fd black = LogIn(port, "black");
  ASSERT_TRUE(red.Valid() && black.Valid());
  std::string seen;
  ASSERT_TRUE(SendAll(red.Get(), "match black\r"));
  ASSERT_TRUE(ReadUntil(black.Get(), seen, "accept red"));
  ASSERT_TRUE(SendAll(black.Get(), "accept red\r"));
  std::string red_seen;
  ASSERT_TRUE(ReadUntil(red.Get(), red_seen, "Game 1 red - black created."));
  // Moves back and forth until the disk is full; each is written.
  const char* moves[] = {"h2e2", "h9g7", "h0g2", "i9h9", "i0h0", "b9c7", "b0c2",
                         "a9b9", "a0b0", "g6g5", "g3g4", "c6c5", "c3c4", "b7b3"};
  int played = 0;
  for (const char* move : moves) {
    Fd& mover = played % 2 == 0 ? red : black;
    ASSERT_TRUE(SendAll(mover.Get(), std::string(move) + "\r"));
    ++played;
    ASSERT_TRUE(
        ReadUntil(red.Get(), red_seen, "Game 1 red - black " + std::to_string(played) + " ", 3'000))
        << red_seen;
  }
  ReadUntil(red.Get(), red_seen, "(never)", 500);
  const std::string told = "This game could not be saved: the disk is full.\r\n";
  const size_t first = red_seen.find(told);
  ASSERT_NE(first, std::string::npos) << red_seen;
  EXPECT_EQ(red_seen.find(told, first + 1), std::string::npos) << "told more than once";
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::ifstream in(errors);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("qsrv: database: game 1 could not be saved: database or disk is full\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" writes to the database failed while it ran\n"), std::string::npos) << log;
}

}  // namespace
