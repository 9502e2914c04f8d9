// The qsrv program run by tests: on a raw pty or with its output on a pipe, killed and reaped
// when the test lets go, and its users over TCP.
#pragma once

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qsrv_test {

inline const std::string kQsrv = XJ_BIN_DIR "/qsrv";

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
  pid_t Pid() const { return pid_; }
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

inline std::vector<char*> Argv(std::vector<std::string>& args) {
  // A test's qsrv never keeps its database in the user's data folder.
  if (std::find(args.begin(), args.end(), "--listen") != args.end() &&
      std::find(args.begin(), args.end(), "--db") == args.end()) {
    args.push_back("--db");
    args.push_back(":memory:");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// qsrv on a pty in raw mode: no echo, no CR or LF translation, like a serial line.
inline std::unique_ptr<Child> SpawnOnPty(std::vector<std::string> args) {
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

// qsrv with its standard output on a pipe, and its standard error in `errors` when named.
inline std::unique_ptr<Child> SpawnWithPipe(std::vector<std::string> args,
                                            const std::string& errors = {}) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid == 0) {
    if (!errors.empty()) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) dup2(fd, 2);
    }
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
inline bool ReadUntil(int fd, std::string& seen, const std::string& text, int timeout_ms = 15'000) {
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

inline void Write(int fd, const std::string& text) {
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Every line end is CR LF.
inline void ExpectCleanLines(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i)
    if (out[i] == '\n') {
      EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "bare LF at " << i;
    }
}

inline int ConnectTo(int port) {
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

// qsrv listening on a free port, on the database given, with more options if need be.
struct Listening {
  std::unique_ptr<Child> child;
  int port = 0;
};

inline Listening Listen(const std::filesystem::path& db, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {kQsrv, "--listen", "0",        "--exhibitions",
                                   "0",   "--db",     db.string()};
  args.insert(args.end(), more.begin(), more.end());
  Listening qsrv{SpawnWithPipe(args), 0};
  std::string banner;
  if (ReadUntil(qsrv.child->Fd(), banner, "\n"))
    qsrv.port = std::atoi(banner.c_str() + banner.rfind(' ') + 1);
  return qsrv;
}

// Whether the server ends the connection within `timeout_ms`; what it sent meanwhile is added to
// `seen`.
inline bool ClosedWithin(int fd, std::string& seen, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

}  // namespace qsrv_test
