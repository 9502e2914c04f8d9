// The qsrv program itself: a scripted game on a raw pty (as the client's exec: line runs
// it), two TCP users and an observer, and the perft command line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/server/client_reading.h"

namespace {

const std::string kQsrv = XJ_BIN_DIR "/qsrv";

// A running qsrv with one descriptor to talk to it; killed and reaped when it goes.
class Child {
 public:
  Child(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~Child() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int Fd() const { return fd_; }
  // Waits for the program to end by itself; its exit status, or -1.
  int Wait(int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10'000);
    }
    return -1;
  }

 private:
  pid_t pid_;
  int fd_;
};

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// qsrv on a pty in raw mode: no echo, no CR or LF translation, like a serial line.
std::unique_ptr<Child> SpawnOnPty(std::vector<std::string> args) {
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    execv(kQsrv.c_str(), Argv(args).data());
    _exit(127);
  }
  return std::make_unique<Child>(pid, master);
}

// qsrv with its standard output on a pipe.
std::unique_ptr<Child> SpawnWithPipe(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execv(kQsrv.c_str(), Argv(args).data());
    _exit(127);
  }
  close(fds[1]);
  return std::make_unique<Child>(pid, fds[0]);
}

// Reads into `seen` until it holds the text, the other end closes, or time runs out.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int timeout_ms = 15'000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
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

void Write(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Every line end is CR LF.
void ExpectCleanLines(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\n') {
      EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "bare LF at " << i;
    }
}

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
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 1 H2-E2 ")) << seen;
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 2 ")) << seen;
  Write(fd, "h0g2\r");
  ASSERT_TRUE(ReadUntil(fd, seen, "Game 1 alice - Engine1 4 ")) << seen;
  Write(fd, "resign\r");
  ASSERT_TRUE(ReadUntil(fd, seen,
                        "Game 1 alice - Engine1 Black wins by resignation.\r\n"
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
    const char form = qsrv::ReadAsClient(line).form;
    if (line.starts_with("Game 1 alice - Engine1 ") && form == 'E') ++moves;
    // A prompt with more on its line would swallow that line in the client.
    if (line.starts_with("QSRV%")) {
      EXPECT_EQ(line, "QSRV% ");
    }
  }
  EXPECT_EQ(moves, 4);
}

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct TcpUser {
  int fd = -1;
  std::string seen;
  ~TcpUser() {
    if (fd >= 0) close(fd);
  }
  bool Expect(const std::string& text) { return ReadUntil(fd, seen, text); }
};

TEST(QsrvTcp, TwoUsersPlayWhileAThirdObserves) {
  auto qsrv = SpawnWithPipe({kQsrv, "--listen", "0", "--exhibitions", "0"});
  std::string banner;
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), banner, "\n")) << banner;
  const int port = std::stoi(banner.substr(banner.rfind(' ') + 1));

  TcpUser alice, bob, carol;
  for (auto [user, name] : {std::pair{&alice, "alice"}, {&bob, "bob"}, {&carol, "carol"}}) {
    user->fd = ConnectTo(port);
    ASSERT_GE(user->fd, 0);
    ASSERT_TRUE(user->Expect("login: "));
    Write(user->fd, std::string(name) + "\r\n");
    ASSERT_TRUE(user->Expect("QSRV% ")) << user->seen;
  }
  Write(carol.fd, "login: is not asked again\n");
  ASSERT_TRUE(carol.Expect("Unknown command: login:."));
  Write(alice.fd, "match bob 1 0\n");
  ASSERT_TRUE(bob.Expect("Type \"accept alice\""));
  Write(bob.fd, "accept alice\r");
  const std::string created = "Game 1 alice - bob created. 0 - 60 60 0 1500 1500\r\n";
  ASSERT_TRUE(alice.Expect(created));
  ASSERT_TRUE(bob.Expect(created));
  Write(carol.fd, "ob 1\r");
  // Red's clock runs meanwhile, so its seconds are read rather than matched.
  const std::string added = "observe: Game 1 alice - bob added to observation list. 0 - ";
  ASSERT_TRUE(carol.Expect(added));
  ASSERT_TRUE(carol.Expect(" 0 1500 1500\r\n"));
  const size_t at = carol.seen.find(added);
  const auto reading = qsrv::ReadAsClient(carol.seen.substr(at, carol.seen.find('\r', at) - at));
  EXPECT_EQ(reading.form, 'G');
  EXPECT_EQ(reading.fields, 7);
  EXPECT_GE(reading.red_time, 50);
  EXPECT_EQ(reading.black_time, 60);
  Write(alice.fd, "H2-E2\r");
  Write(bob.fd, "h9g7\r");
  for (TcpUser* user : {&alice, &bob, &carol}) {
    ASSERT_TRUE(user->Expect("Game 1 alice - bob 1 H2-E2 ")) << user->seen;
    ASSERT_TRUE(user->Expect("Game 1 alice - bob 2 H9-G7 ")) << user->seen;
  }
  Write(bob.fd, "resign\r");
  for (TcpUser* user : {&alice, &bob, &carol}) {
    ASSERT_TRUE(user->Expect("Game 1 alice - bob Red wins by resignation.\r\nGame saved\r\n"))
        << user->seen;
    ExpectCleanLines(user->seen);
  }
  // A user who quits is let go, and is gone from the list.
  Write(bob.fd, "quit\r");
  ASSERT_TRUE(bob.Expect("Goodbye, bob.\r\n"));
  EXPECT_FALSE(bob.Expect("the connection closes first"));
  Write(carol.fd, "who\r");
  ASSERT_TRUE(carol.Expect("  carol       1500  idle\r\n"));
  EXPECT_EQ(carol.seen.find("  bob "), std::string::npos);
}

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
    ReadUntil(qsrv->Fd(), out, "\n", 10'000);
    EXPECT_EQ(qsrv->Wait(10'000), c.status) << c.args.back();
    if (!c.out.empty()) {
      EXPECT_EQ(out, c.out);
    }
  }
}

}  // namespace
