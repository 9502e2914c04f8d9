// qsrv under abuse, as the real program on loopback TCP: the open-file limit at start and
// when it runs out, and a bounded storm of users sending garbage, half-closing their sockets
// and never reading, while a well-behaved user is answered quickly and the memory stays low.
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

#include "server/fd.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kQsrv = XJ_BIN_DIR "/qsrv";

using qsrv::Fd;

// Reads what is there into `seen` until it holds the text, the other end closes, or time runs
// out; true when the text came.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int timeout_ms = 10'000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return seen.find(text) != std::string::npos;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool SendAll(int fd, const std::string& text) {
  return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// qsrv listening on a free loopback port, with its standard output and error on pipes and,
// if asked, open-file limits of its own; killed and reaped when the test lets go.
class Qsrv {
 public:
  Qsrv(std::vector<std::string> args, std::optional<rlimit> files = std::nullopt) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    args.insert(args.begin(), kQsrv);
    // Never the user's data folder.
    if (std::find(args.begin(), args.end(), "--db") == args.end()) {
      args.push_back("--db");
      args.push_back(":memory:");
    }
    pid_ = fork();
    if (pid_ == 0) {
      // A test that dies does not leave a server listening.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (files) setrlimit(RLIMIT_NOFILE, &*files);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // Only the three standard streams go with it, whatever the test has open.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kQsrv.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = Fd(out[0]);
    err_ = Fd(err[0]);
    fcntl(err_.Get(), F_SETFL, O_NONBLOCK);
  }
  ~Qsrv() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Qsrv(const Qsrv&) = delete;
  Qsrv& operator=(const Qsrv&) = delete;

  pid_t Pid() const { return pid_; }
  // The port from "qsrv: listening on port N"; 0 when it did not say so.
  int Port() {
    std::string banner;
    if (!ReadUntil(out_.Get(), banner, "\n")) return 0;
    const size_t space = banner.rfind(' ');
    return space == std::string::npos ? 0 : std::atoi(banner.c_str() + space + 1);
  }
  // Everything written on standard error so far.
  std::string Errors() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_.Get(), buffer, sizeof buffer)) > 0)
      errors_.append(buffer, static_cast<size_t>(n));
    return errors_;
  }
  // The exit status once it ends by itself, or nullopt.
  std::optional<int> Wait(int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10'000);
    }
    return std::nullopt;
  }
  // A line of /proc/PID/status or /proc/PID/limits that starts with the key.
  std::string ProcLine(const std::string& file, const std::string& key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/" + file);
    for (std::string line; std::getline(in, line);)
      if (line.starts_with(key)) return line;
    return {};
  }
  // The most memory it has held, in KiB.
  long PeakKib() const {
    const std::string line = ProcLine("status", "VmHWM:");
    return line.empty() ? -1 : std::atol(line.c_str() + 6);
  }
  int OpenDescriptors() const {
    const auto dir = std::filesystem::path("/proc") / std::to_string(pid_) / "fd";
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir), {}));
  }

 private:
  pid_t pid_ = -1;
  Fd out_;
  Fd err_;
  std::string errors_;
};

Fd Connect(int port, int receive_buffer = 0) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (receive_buffer)
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

// A connection logged in under the name, its greeting read.
Fd LogIn(int port, const std::string& name) {
  Fd fd = Connect(port);
  std::string seen;
  if (!fd.Valid() || !ReadUntil(fd.Get(), seen, "login: ") || !SendAll(fd.Get(), name + "\r") ||
      !ReadUntil(fd.Get(), seen, "QSRV% "))
    return Fd();
  return fd;
}

// The answer to one command, from the text it starts with (anything, when none is given) up
// to the prompt after it; what came before it, answers to earlier commands, is passed over.
std::string Ask(int fd, const std::string& command, const std::string& starts = "") {
  std::string seen;
  if (!SendAll(fd, command + "\r") || !ReadUntil(fd, seen, starts)) return "(no answer) " + seen;
  std::string answer = seen.substr(seen.find(starts));
  if (!ReadUntil(fd, answer, "QSRV% ")) return "(no answer) " + answer;
  return answer;
}

TEST(QsrvLimits, MaxUsersIsCheckedAgainstTheOpenFileLimit) {
  // The hard limit too low: refused at once, saying what it needs.
  Qsrv low({"--listen", "0", "--max-users", "100"}, rlimit{64, 64});
  EXPECT_EQ(low.Wait(5'000), 1);
  EXPECT_NE(low.Errors().find("--max-users 100 needs 216 open files (2 a user and 16 more); the "
                              "hard limit is 64"),
            std::string::npos)
      << low.Errors();
  // Room under the hard limit: the soft one is raised and qsrv serves.
  Qsrv raised({"--listen", "0", "--max-users", "100"}, rlimit{64, 4096});
  const int port = raised.Port();
  ASSERT_GT(port, 0) << raised.Errors();
  EXPECT_NE(raised.ProcLine("limits", "Max open files").find(" 216 "), std::string::npos)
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
constexpr double kRoundTripBoundMs = 1'000;
#else
constexpr long kPeakBoundKib = 32 << 10;
constexpr double kRoundTripBoundMs = 50;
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
    // A small receive buffer makes a user who never reads fill up quickly.
    a.fd = Connect(port, a.kind == Kind::kNeverReading ? 4096 : 0);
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
  std::vector<double> round_trips_ms;
  int wrong = 0;
  // Let the storm get going before measuring.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (Clock::now() < deadline - std::chrono::milliseconds(200)) {
    const auto start = Clock::now();
    const std::string answer = Ask(probe.Get(), "games");
    round_trips_ms.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    wrong += answer.find("Games in progress: ") == std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  storm.join();

  ASSERT_FALSE(round_trips_ms.empty());
  std::sort(round_trips_ms.begin(), round_trips_ms.end());
  const double median = round_trips_ms[round_trips_ms.size() / 2];
  const double p99 = round_trips_ms[round_trips_ms.size() * 99 / 100];
  const double worst = round_trips_ms.back();
  const long peak_kib = qsrv.PeakKib();
  const std::string summary =
      std::to_string(round_trips_ms.size()) + " round trips: median " + std::to_string(median) +
      " ms, 99% " + std::to_string(p99) + " ms, worst " + std::to_string(worst) + " ms; " +
      std::to_string(counts.connections) + " connections, " +
      std::to_string(counts.bytes_sent / 1024) + " KiB sent; half-closed answered " +
      std::to_string(counts.half_closed_answered) + ", unanswered " +
      std::to_string(counts.half_closed_unanswered) + "; peak " + std::to_string(peak_kib) + " KiB";
  std::printf("%s\n", summary.c_str());
  EXPECT_EQ(wrong, 0) << summary;
  EXPECT_LT(p99, kRoundTripBoundMs) << summary;
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, kPeakBoundKib) << summary;
  EXPECT_GT(counts.half_closed_answered, 100) << summary;
  EXPECT_EQ(counts.half_closed_unanswered, 0) << summary;
  EXPECT_NE(Ask(probe.Get(), "who").find("  probe "), std::string::npos);
  EXPECT_TRUE(qsrv.Errors().empty()) << qsrv.Errors();
  EXPECT_FALSE(qsrv.Wait(0));
}

// A user who never reads is sent no more than qsrv keeps for it: told too much, it is let go,
// and the one who told it is none the worse.
TEST(QsrvLoad, UserWhoNeverReadsIsDroppedWhenItsOutputPilesUp) {
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0"});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0);
  Fd deaf = Connect(port, 4096);
  ASSERT_TRUE(SendAll(deaf.Get(), "deaf\r"));
  Fd talker = LogIn(port, "talker");
  ASSERT_TRUE(talker.Valid());
  const std::string tell = "tell deaf " + std::string(200, 'x') + "\r";
  // Some 600 KiB for deaf: more than its socket's buffers and what qsrv keeps.
  int told = 0;
  std::string seen;
  for (;
       told < 3'000 && Ask(talker.Get(), "who", "Users here").find("  deaf ") != std::string::npos;
       told += 100) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += tell;
    ASSERT_TRUE(SendAll(talker.Get(), hundred));
  }
  EXPECT_LT(told, 3'000) << "deaf was never let go";
  EXPECT_GT(told, 1'000) << "deaf was let go before its buffers could be full";
  EXPECT_EQ(Ask(talker.Get(), "tell deaf hello", "There is no user named deaf."),
            "There is no user named deaf.\r\nQSRV% ");
  EXPECT_LT(qsrv.PeakKib(), kPeakBoundKib);
}

}  // namespace
