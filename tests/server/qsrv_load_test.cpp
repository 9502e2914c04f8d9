// qsrv under abuse, as the real program on loopback TCP: the open-file limit at start and
// when it runs out, and bounded storms (users sending garbage, half-closing their sockets and
// never reading; a tell flood; 2,000 slow connections; 50 engine users) while a well-behaved
// user is answered quickly, a level-1 engine reply comes within a second and the memory
// stays low. Each storm prints its figures: median, 99% and worst.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/qsrv_tcp.h"

namespace {

using namespace qsrv_tcp;

TEST(QsrvLimits, MaxUsersIsCheckedAgainstTheOpenFileLimit) {
  // The hard limit too low: refused at once, saying what it needs.
  Qsrv low({"--listen", "0", "--max-users", "100"}, rlimit{64, 64});
  EXPECT_EQ(low.Wait(5'000), 1);
  EXPECT_NE(low.Errors().find("--max-users 100 needs 116 open files (1 a user and 16 more); the "
                              "hard limit is 64"),
            std::string::npos)
      << low.Errors();
  // Room under the hard limit: the soft one is raised and qsrv serves.
  Qsrv raised({"--listen", "0", "--max-users", "100"}, rlimit{64, 4096});
  const int port = raised.Port();
  ASSERT_GT(port, 0) << raised.Errors();
  EXPECT_NE(raised.ProcLine("limits", "Max open files").find(" 116 "), std::string::npos)
      << raised.ProcLine("limits", "Max open files");
  EXPECT_TRUE(LogIn(port, "alice").Valid());
}

// With its descriptors used up (the limit lowered under it), qsrv turns new connections
// away with a line, says so once, serves those it has, and takes new ones again as others go.
TEST(QsrvLimits, TurnsConnectionsAwayWhenDescriptorsRunOut) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  const rlim_t room = static_cast<rlim_t>(qsrv.OpenDescriptors()) + 2;
  const rlimit lowered{room, room};
  ASSERT_EQ(prlimit(qsrv.Pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);
  Fd alice = LogIn(port, "alice");
  Fd bob = LogIn(port, "bob");
  ASSERT_TRUE(alice.Valid());
  ASSERT_TRUE(bob.Valid());
  for (int i = 0; i < 5; ++i) {
    Fd refused = Connect(port);
    ASSERT_TRUE(refused.Valid());
    std::string seen;
    ReadUntil(refused.Get(), seen, "the connection closes first", 5'000);
    EXPECT_EQ(seen, "Sorry, the server has no room for another connection.\r\n") << i;
  }
  EXPECT_EQ(qsrv.Errors(),
            "qsrv: out of file descriptors: new connections are turned away until some close\n");
  EXPECT_NE(Ask(alice.Get(), "who").find("Users here: 2"), std::string::npos);
  EXPECT_NE(Ask(bob.Get(), "quit").find("Goodbye, bob."), std::string::npos);
  bob.Reset();
  // The place bob left is free again once qsrv has closed his socket.
  Fd carol;
  for (int tries = 0; tries < 50 && !carol.Valid(); ++tries) {
    carol = LogIn(port, "carol");
    if (!carol.Valid()) usleep(20'000);
  }
  EXPECT_TRUE(carol.Valid());
  EXPECT_NE(Ask(alice.Get(), "who").find("  carol "), std::string::npos);
}

// The storm's users, 16 of each kind, each kind as an abuser would be.
enum class Kind { kGarbage, kHalfClosing, kNeverReading, kIdle };
constexpr int kEachKind = 16;
constexpr auto kStormTime = std::chrono::seconds(8);
// Peak memory allowed, in KiB, and the round trip that 99 in 100 must beat: qsrv itself with
// 64 users and their bounded buffers is a few MiB and answers in a few milliseconds. Checked
// sanitizer builds keep far more (shadow memory, freed blocks held back) and run several
// times slower: there the storm looks for memory faults, the times only for a hang.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QSRV_TEST_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QSRV_TEST_SANITIZED)
constexpr long kPeakBoundKib = 400 << 10;
// Refused tells make and free many strings, which the checks hold back a while.
constexpr long kFloodPeakBoundKib = 800 << 10;
constexpr double kRoundTripBoundMs = 1'000;
constexpr double kLevelOneBoundMs = 3'000;
#else
constexpr long kPeakBoundKib = 32 << 10;
constexpr long kFloodPeakBoundKib = kPeakBoundKib;
constexpr double kRoundTripBoundMs = 50;
constexpr double kLevelOneBoundMs = 1'000;
#endif

// What the storm did, for the test's messages.
struct StormCounts {
  std::atomic<long> connections = 0;
  std::atomic<long> bytes_sent = 0;
  std::atomic<long> half_closed_answered = 0;
  std::atomic<long> half_closed_unanswered = 0;
};

// One abuser: its socket and what it is doing with it.
struct Abuser {
  Kind kind;
  int index;
  Fd fd;
  std::string got;
  int generation = 0;
  long sent_here = 0;
  Clock::time_point next_open{};
};

std::string GarbageBlock(std::mt19937& random) {
  static const char* const kCommands[] = {
      "who\r",     "games\r",          "stored\r",        "stored 2\r",
      "look 3\r",  "ob 1\r",           "ob 1\r",          "games\r",
      "resign\r",  "h2e2\r",           "h9g7\r",          "draw\r",
      "undo\r",    "match nobody\r",   "set client on\r", "set verbose off\r",
      "help\r",    "tell nobody hi\r", "accept x\r",      "\r\n",
      "quit now\r"};
  std::string block;
  while (block.size() < 2'000) {
    switch (random() % 4) {
      case 0:
        block += kCommands[random() % std::size(kCommands)];
        break;
      case 1:
        for (int i = 0; i < 40; ++i) block += static_cast<char>(random() % 256);
        break;
      case 2:
        block += std::string(300 + random() % 200, 'x') + "\n";
        break;
      default:
        block += "\xff\xfb\x01\x00\x1b[2J\r";
        break;
    }
  }
  // "quit" would end the user early; garbage users keep at it.
  for (size_t at; (at = block.find("quit")) != std::string::npos;) block[at] = 'Q';
  return block;
}

// Runs the abusers until the deadline: one thread, non-blocking sockets, each kind reconnecting
// when qsrv lets it go.
void Storm(int port, Clock::time_point deadline, StormCounts& counts) {
  std::mt19937 random(1409);
  std::vector<Abuser> abusers;
  for (Kind kind : {Kind::kGarbage, Kind::kHalfClosing, Kind::kNeverReading, Kind::kIdle})
    for (int i = 0; i < kEachKind; ++i) abusers.push_back({kind, i, Fd(), {}, 0, 0, {}});
  auto name = [](const Abuser& a) {
    const char* prefix[] = {"g", "h", "n", "i"};
    return prefix[static_cast<int>(a.kind)] + std::to_string(a.index) + "_" +
           std::to_string(a.generation % 100);
  };
  auto open = [&](Abuser& a) {
    // Each comes back at most 4 times a second: 1,500 connections in the storm or so, about
    // as many a second as the worst seen in use.
    a.next_open = Clock::now() + std::chrono::milliseconds(250);
    ++a.generation;
    a.got.clear();
    a.sent_here = 0;
    // A small receive buffer makes a user who never reads fill up quickly. Each abuser has an
    // address of its own, so that none is turned away for its address's sake.
    const std::string from = "127.0." + std::to_string(10 + static_cast<int>(a.kind)) + "." +
                             std::to_string(1 + a.index);
    a.fd = Connect(port, a.kind == Kind::kNeverReading ? 4096 : 0, from.c_str());
    if (!a.fd.Valid()) return;
    ++counts.connections;
    fcntl(a.fd.Get(), F_SETFL, O_NONBLOCK);
    switch (a.kind) {
      case Kind::kGarbage:
        SendAll(a.fd.Get(), name(a) + "\r");
        break;
      case Kind::kHalfClosing:
        SendAll(a.fd.Get(), name(a) + "\rwho\rstored 3\rgames\r");
        shutdown(a.fd.Get(), SHUT_WR);
        break;
      case Kind::kNeverReading:
        SendAll(a.fd.Get(), name(a) + "\rob " + std::to_string(1 + a.index % 2) + "\r");
        break;
      case Kind::kIdle:
        break;  // connects, and says nothing at all
    }
  };
  for (Abuser& a : abusers) open(a);
  while (Clock::now() < deadline) {
    for (Abuser& a : abusers) {
      if (!a.fd.Valid()) {
        if (Clock::now() >= a.next_open) open(a);
        continue;
      }
      if (a.kind == Kind::kIdle) continue;
      if (a.kind != Kind::kNeverReading) {
        char buffer[8192];
        ssize_t n;
        while ((n = recv(a.fd.Get(), buffer, sizeof buffer, 0)) > 0)
          a.got.append(buffer, static_cast<size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
          // Closed by qsrv: a half-closing user must have had its whole answer first.
          if (a.kind == Kind::kHalfClosing)
            ++(a.got.find("Games in progress:") != std::string::npos
                   ? counts.half_closed_answered
                   : counts.half_closed_unanswered);
          a.fd.Reset();
          continue;
        }
        if (a.got.size() > 1 << 16) a.got.clear();
      }
      if (a.kind == Kind::kHalfClosing) continue;
      // Garbage users start afresh now and then. Users who never read ask for long answers,
      // half of them in bursts of many at once, half one at a time: qsrv must stop at what it
      // keeps for them either way.
      std::string block = "look 1\rstored\rhelp\r";
      if (a.kind == Kind::kGarbage) {
        block = GarbageBlock(random);
      } else if (a.index % 2 == 0) {
        while (block.size() < 4'000) block += block;
      }
      const ssize_t n = send(a.fd.Get(), block.data(), block.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) {
        a.fd.Reset();
        continue;
      }
      if (n > 0) {
        counts.bytes_sent += n;
        a.sent_here += n;
      }
      if (a.kind == Kind::kGarbage && a.sent_here > 200'000) a.fd.Reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

// Times measured in a storm, in milliseconds.
struct Figures {
  std::vector<double> ms;

  // The time that `percent` in a hundred beat or equal; 50 is the median, 100 the worst.
  double Percentile(int percent) const {
    if (ms.empty()) return 1e9;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, sorted.size() * percent / 100)];
  }
  std::string Say(const std::string& what) const {
    char text[160];
    std::snprintf(text, sizeof text, "%zu %s: median %.1f ms, 99%% %.1f ms, worst %.1f ms",
                  ms.size(), what.c_str(), Percentile(50), Percentile(99), Percentile(100));
    return text;
  }
};

// A well-behaved user's round trips: "games" and its answer, every 10 ms, from a moment after
// the storm has started until just before it ends; wrong answers are counted.
Figures ProbeRoundTrips(int fd, Clock::time_point deadline, int& wrong) {
  Figures figures;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (Clock::now() < deadline - std::chrono::milliseconds(200)) {
    const auto start = Clock::now();
    const std::string answer = Ask(fd, "games");
    figures.ms.push_back(MsSince(start));
    wrong += answer.find("Games in progress: ") == std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return figures;
}

// 64 abusers for a few seconds on loopback; meanwhile a user who behaves is answered within
// 50 ms, no answer is lost to a half-closed socket, and qsrv's memory stays bounded.
TEST(QsrvLoad, WellBehavedUserIsServedThroughAStorm) {
  Qsrv qsrv({"--listen", "0", "--max-users", "100", "--exhibitions", "2", "--exhibition-seconds",
             "0.05"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd probe = LogIn(port, "probe");
  ASSERT_TRUE(probe.Valid());

  StormCounts counts;
  const auto deadline = Clock::now() + kStormTime;
  std::thread storm(Storm, port, deadline, std::ref(counts));
  int wrong = 0;
  const Figures round_trips = ProbeRoundTrips(probe.Get(), deadline, wrong);
  storm.join();

  const long peak_kib = qsrv.PeakKib();
  const std::string summary =
      round_trips.Say("round trips") + "; " + std::to_string(counts.connections) +
      " connections, " + std::to_string(counts.bytes_sent / 1024) +
      " KiB sent; half-closed answered " + std::to_string(counts.half_closed_answered) +
      ", unanswered " + std::to_string(counts.half_closed_unanswered) + "; peak " +
      std::to_string(peak_kib) + " KiB";
  std::printf("[ abusers ] %s\n", summary.c_str());
  EXPECT_EQ(wrong, 0) << summary;
  EXPECT_LT(round_trips.Percentile(99), kRoundTripBoundMs) << summary;
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, kPeakBoundKib) << summary;
  EXPECT_GT(counts.half_closed_answered, 100) << summary;
  EXPECT_EQ(counts.half_closed_unanswered, 0) << summary;
  EXPECT_NE(Ask(probe.Get(), "who").find("  probe "), std::string::npos);
  EXPECT_TRUE(qsrv.Errors().empty()) << qsrv.Errors();
  EXPECT_FALSE(qsrv.Wait(0));
}

// Drains what is waiting on a non-blocking socket into `got`; false once the other end closed.
bool TakeWaiting(int fd, std::string& got) {
  char buffer[8192];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
    got.append(buffer, static_cast<size_t>(n));
  return !(n == 0 || (n < 0 && errno != EAGAIN));
}

// A storm of 8 users sending tells as fast as qsrv takes them, to bob (who plays one of them
// and reads 1 KB a second) and to 8 users who never read: none of them is dropped or loses its
// game, the senders are told, and the well-behaved user is answered quickly.
TEST(QsrvLoad, WellBehavedUserIsServedThroughATellFlood) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "2", "--exhibition-seconds", "0.05"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd probe = LogIn(port, "probe");
  ASSERT_TRUE(probe.Valid());
  Fd bob = Connect(port, 4096, "127.0.20.1");
  ASSERT_TRUE(SendAll(bob.Get(), "bob\r"));
  std::vector<Fd> flooders, deaf;
  for (int i = 0; i < 8; ++i) {
    const std::string from = "127.0.21." + std::to_string(i + 1);
    flooders.push_back(LogIn(port, "mallory" + std::to_string(i), from.c_str()));
    ASSERT_TRUE(flooders.back().Valid());
    deaf.push_back(Connect(port, 4096, ("127.0.22." + std::to_string(i + 1)).c_str()));
    ASSERT_TRUE(SendAll(deaf.back().Get(), "deaf" + std::to_string(i) + "\r"));
  }
  ASSERT_NE(Ask(flooders[0].Get(), "match bob", "Challenge").find("Challenge sent to bob"),
            std::string::npos);
  ASSERT_TRUE(SendAll(bob.Get(), "accept mallory0\r"));
  std::string bob_read;
  ASSERT_TRUE(ReadUntil(bob.Get(), bob_read, " mallory0 - bob created."));

  const auto deadline = Clock::now() + std::chrono::seconds(6);
  std::atomic<long> tells_sent = 0, refusals = 0;
  std::thread storm([&] {
    std::vector<std::string> got(flooders.size());
    auto next_read = Clock::now();
    for (int round = 0; Clock::now() < deadline; ++round) {
      for (size_t i = 0; i < flooders.size(); ++i) {
        std::string block;
        for (int t = 0; t < 20; ++t)
          block += "tell " +
                   (t % 2 ? std::string("bob") : "deaf" + std::to_string((round + t) % 8)) + " " +
                   std::string(200, 'x') + "\r";
        const ssize_t n = send(flooders[i].Get(), block.data(), block.size(), MSG_DONTWAIT);
        if (n > 0) tells_sent += n / 210;
        TakeWaiting(flooders[i].Get(), got[i]);
        for (size_t at; (at = got[i].find("is not reading at the moment")) != std::string::npos;) {
          ++refusals;
          got[i].erase(0, at + 1);
        }
        if (got[i].size() > 1 << 16) got[i].erase(0, got[i].size() - 64);
      }
      if (Clock::now() >= next_read) {
        char buffer[1024];
        const ssize_t n = recv(bob.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) bob_read.append(buffer, static_cast<size_t>(n));
        next_read += std::chrono::seconds(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  });
  int wrong = 0;
  const Figures round_trips = ProbeRoundTrips(probe.Get(), deadline, wrong);
  storm.join();
  const std::string summary = round_trips.Say("round trips") + "; " + std::to_string(tells_sent) +
                              " tells sent, " + std::to_string(refusals) + " refused; peak " +
                              std::to_string(qsrv.PeakKib()) + " KiB";
  std::printf("[ tell flood ] %s\n", summary.c_str());
  EXPECT_EQ(wrong, 0) << summary;
  EXPECT_LT(round_trips.Percentile(99), kRoundTripBoundMs) << summary;
  EXPECT_GT(refusals, 0) << summary;
  EXPECT_LT(qsrv.PeakKib(), kFloodPeakBoundKib) << summary;
  const std::string who = Ask(probe.Get(), "who", "Users here");
  EXPECT_NE(who.find("Users here: 18"), std::string::npos) << who;
  EXPECT_NE(Ask(probe.Get(), "games", "Games in progress").find("mallory0"), std::string::npos);
  EXPECT_EQ(bob_read.find("forfeit"), std::string::npos);
}

// 2,000 connections from 250 addresses, 8 each, dribbling a byte a second and reading
// nothing: half of them never finish their name, half log in and ask for the games a letter
// at a time. The well-behaved user is answered as quickly as ever.
TEST(QsrvLoad, WellBehavedUserIsServedThroughTwoThousandSlowConnections) {
  constexpr int kSlow = 2'000;
  // The test holds every connection's other end as well.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  ASSERT_GE(files.rlim_max, rlim_t{kSlow + 200}) << "the hard open-file limit is too low";
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  Qsrv qsrv({"--listen", "0", "--max-users", "2100", "--exhibitions", "2", "--exhibition-seconds",
             "0.05"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd probe = LogIn(port, "probe");
  ASSERT_TRUE(probe.Valid());
  struct Slow {
    Fd fd;
    std::string script;
    size_t sent = 0;
  };
  std::vector<Slow> slow(kSlow);
  const auto opening = Clock::now();
  for (int i = 0; i < kSlow; ++i) {
    const std::string from = "127.0.30." + std::to_string(1 + i / 8);
    slow[i].fd = Connect(port, 4096, from.c_str());
    ASSERT_TRUE(slow[i].fd.Valid()) << i;
    // All names as long, so that none of the dribbled ones is finished within the storm.
    char name[16];
    std::snprintf(name, sizeof name, "slow%04d\r", i);
    if (i % 2) {
      slow[i].script = name;
    } else {
      ASSERT_TRUE(SendAll(slow[i].fd.Get(), name));
      for (int j = 0; j < 4; ++j) slow[i].script += "games\r";
    }
  }
  const double opening_ms = MsSince(opening);
  const auto deadline = Clock::now() + std::chrono::seconds(6);
  std::atomic<long> bytes = 0, closed = 0;
  std::thread storm([&] {
    // A byte from each connection a second, spread over the second in 50 slices.
    for (int slice = 0; Clock::now() < deadline; slice = (slice + 1) % 50) {
      for (size_t i = slice; i < slow.size(); i += 50) {
        Slow& c = slow[i];
        if (!c.fd.Valid() || c.sent >= c.script.size()) continue;
        const ssize_t n =
            send(c.fd.Get(), c.script.data() + c.sent, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == 1) {
          ++c.sent;
          ++bytes;
        } else if (errno != EAGAIN) {
          ++closed;
          c.fd.Reset();
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  int wrong = 0;
  const Figures round_trips = ProbeRoundTrips(probe.Get(), deadline, wrong);
  storm.join();
  const std::string who = Ask(probe.Get(), "who", "Users here");
  const std::string summary = round_trips.Say("round trips") + "; " + std::to_string(kSlow) +
                              " connections opened in " + std::to_string(opening_ms) + " ms, " +
                              std::to_string(bytes) + " bytes dribbled, " + std::to_string(closed) +
                              " closed; peak " + std::to_string(qsrv.PeakKib()) + " KiB";
  std::printf("[ slow connections ] %s\n", summary.c_str());
  EXPECT_EQ(wrong, 0) << summary;
  EXPECT_LT(round_trips.Percentile(99), kRoundTripBoundMs) << summary;
  EXPECT_EQ(closed, 0) << summary;
  // Every connection was let in, and those that gave a name are users.
  EXPECT_NE(who.find("Users here: 1001"), std::string::npos) << who.substr(0, 200);
  EXPECT_LT(qsrv.PeakKib(), 2 * kPeakBoundKib) << summary;
  EXPECT_TRUE(qsrv.Errors().empty()) << qsrv.Errors();
}

// 50 users, each from an address of its own, play the engine at level 5 and resign once it
// has moved, over and over, on a pool of 4; meanwhile a user plays level 1 the same way. Its
// replies come within a second, its engine's clock is charged only for the search, and the
// well-behaved user is answered quickly. With the built-in engine and with Fairy-Stockfish,
// which runs as no more processes than the pool has places.
class EngineStorm : public ::testing::TestWithParam<std::string> {};

TEST_P(EngineStorm, ALevelOneReplyAndAWellBehavedUserAreServedThroughFiftyEngineUsers) {
  std::vector<std::string> args = {"--listen", "0", "--exhibitions", "0", "--engine-threads", "4"};
  if (!GetParam().empty()) {
    ASSERT_TRUE(std::filesystem::exists(GetParam())) << GetParam() << " is not installed";
    args.insert(args.end(), {"--engine", GetParam()});
  }
  Qsrv qsrv(args);
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd probe = LogIn(port, "probe");
  ASSERT_TRUE(probe.Valid());
  struct Player {
    Fd fd;
    std::string got;
    bool playing = false;
  };
  std::vector<Player> players(50);
  for (size_t i = 0; i < players.size(); ++i) {
    const std::string from = "127.0.40." + std::to_string(i + 1);
    players[i].fd = LogIn(port, "e" + std::to_string(i), from.c_str());
    ASSERT_TRUE(players[i].fd.Valid()) << i;
  }
  EngineUser quick(port, "quick", "127.0.41.1");
  ASSERT_TRUE(quick.Valid());

  const auto deadline = Clock::now() + std::chrono::seconds(8);
  std::atomic<long> engine_games = 0;
  int most_processes = 0;
  std::thread storm([&] {
    for (int round = 0; Clock::now() < deadline; ++round) {
      if (round % 20 == 0) most_processes = std::max(most_processes, qsrv.Children());
      for (Player& p : players) {
        TakeWaiting(p.fd.Get(), p.got);
        if (!p.playing) {
          SendAll(p.fd.Get(), "play black 5\r");
          p.playing = true;
        } else if (p.got.find(" 1 ") != std::string::npos && FirstMoveClocks(p.got)) {
          SendAll(p.fd.Get(), "resign\r");
          p.got.clear();
          p.playing = false;
          ++engine_games;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  Figures replies;
  std::vector<int> clocks;
  std::thread level_one([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    while (Clock::now() < deadline - std::chrono::milliseconds(500)) {
      quick.Play(1);
      const auto reply = quick.Reply(10'000);
      if (!reply) break;
      replies.ms.push_back(reply->first);
      clocks.push_back(reply->second.first);
      quick.Resign();
    }
  });
  int wrong = 0;
  const Figures round_trips = ProbeRoundTrips(probe.Get(), deadline, wrong);
  level_one.join();
  storm.join();
  const std::string summary = round_trips.Say("round trips") + "; " +
                              replies.Say("level-1 replies") + "; " + std::to_string(engine_games) +
                              " level-5 games; at most " + std::to_string(most_processes) +
                              " engine processes";
  std::printf("[ engine users, %s ] %s\n", GetParam().empty() ? "built-in" : GetParam().c_str(),
              summary.c_str());
  EXPECT_EQ(wrong, 0) << summary;
  EXPECT_LT(round_trips.Percentile(99), kRoundTripBoundMs) << summary;
  EXPECT_GE(replies.ms.size(), 5u) << summary << quick.Seen();
  EXPECT_LT(replies.Percentile(100), kLevelOneBoundMs) << summary;
  // 30 minutes and 10 seconds a move: a tenth of a second used shows as 1810.
  for (int red_seconds : clocks) EXPECT_EQ(red_seconds, 1810) << summary;
  // The long games were served too, three at a time.
  EXPECT_GE(engine_games, 6) << summary;
  EXPECT_LE(most_processes, 4) << summary;
  if (!GetParam().empty()) {
    EXPECT_GT(most_processes, 0) << summary;
  }
}

INSTANTIATE_TEST_SUITE_P(QsrvLoad, EngineStorm, ::testing::Values("", XJ_FAIRY_STOCKFISH),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("BuiltIn")
                                                     : std::string("FairyStockfish");
                         });

// A user who never reads is sent no more of what others say than qsrv keeps for it: the one
// who tells it is told that it is not reading, and it is not dropped for what others sent.
TEST(QsrvLoad, UserWhoNeverReadsIsNotDroppedForWhatOthersSend) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd deaf = Connect(port, 4096);
  ASSERT_TRUE(SendAll(deaf.Get(), "deaf\r"));
  Fd talker = LogIn(port, "talker");
  ASSERT_TRUE(talker.Valid());
  const std::string tell = "tell deaf " + std::string(200, 'x') + "\r";
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += tell;
  // Some 600 KiB for deaf, were it all taken: more than its socket's buffers and what qsrv
  // keeps.
  const std::string refused = "deaf is not reading at the moment; your tell was not sent.";
  int told = 0;
  std::string seen;
  for (; told < 3'000 && seen.find(refused) == std::string::npos; told += 100) {
    ASSERT_TRUE(SendAll(talker.Get(), hundred + "who\r"));
    ASSERT_TRUE(ReadUntil(talker.Get(), seen, "Users here"));
    ASSERT_TRUE(ReadUntil(talker.Get(), seen, "QSRV% "));
  }
  EXPECT_LT(told, 3'000) << "every tell was queued";
  EXPECT_NE(seen.find("Told deaf."), std::string::npos) << "no tell was queued at all";
  EXPECT_NE(Ask(talker.Get(), "who", "Users here").find("  deaf "), std::string::npos);
  EXPECT_EQ(Ask(talker.Get(), "tell deaf hello", "deaf"), refused + "\r\nQSRV% ");
  EXPECT_LT(qsrv.PeakKib(), kPeakBoundKib);
}

}  // namespace
