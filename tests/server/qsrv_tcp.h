// qsrv as the real program for tests over loopback TCP: started on a free port with its
// standard output and error on pipes (and open-file limits of its own, if asked), killed and
// reaped when the test lets go; and its users: connecting from any loopback address, logging
// in, and asking a command for its answer.
#pragma once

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "tests/server/qsrv_child.h"

namespace qsrv_tcp {

using Clock = std::chrono::steady_clock;

using qsrv_test::kQsrv;

using Fd = base::UniqueFd;

// Reads until the text has come, the other end closes, or time runs out.
using qsrv_test::ReadUntil;

inline bool SendAll(int fd, const std::string& text) {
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
      close_range(3, ~0u, 0);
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
  // Its child processes now: those of each of its threads.
  int Children() const {
    int count = 0;
    std::error_code error;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid_) / "task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream in(task.path() / "children");
      for (int child; in >> child;) ++count;
    }
    return count;
  }

 private:
  pid_t pid_ = -1;
  Fd out_;
  Fd err_;
  std::string errors_;
};

// A connection to qsrv's port, from the loopback address given (127.0.0.1 by default: every
// 127.x.y.z is this machine, and each is an address of its own to qsrv), with a small receive
// buffer if asked.
inline Fd Connect(int port, int receive_buffer = 0, const char* from = nullptr) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (receive_buffer)
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      return Fd();
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return Fd();
  return fd;
}

// A connection logged in under the name, its greeting read.
inline Fd LogIn(int port, const std::string& name, const char* from = nullptr) {
  Fd fd = Connect(port, 0, from);
  std::string seen;
  if (!fd.Valid() || !ReadUntil(fd.Get(), seen, "login: ") || !SendAll(fd.Get(), name + "\r") ||
      !ReadUntil(fd.Get(), seen, "QSRV% "))
    return Fd();
  return fd;
}

// The answer to one command, from the text it starts with (anything, when none is given) up
// to the prompt after it; what came before it, answers to earlier commands, is passed over.
inline std::string Ask(int fd, const std::string& command, const std::string& starts = "") {
  std::string seen;
  if (!SendAll(fd, command + "\r") || !ReadUntil(fd, seen, starts)) return "(no answer) " + seen;
  std::string answer = seen.substr(seen.find(starts));
  if (!ReadUntil(fd, answer, "QSRV% ")) return "(no answer) " + answer;
  return answer;
}

// The clocks (red, black) of the first move line of a game in the text, once it has come.
inline std::optional<std::pair<int, int>> FirstMoveClocks(const std::string& text) {
  static const std::regex kMoveLine(R"(Game \d+ \S+ - \S+ 1 \S+ (\d+) (\d+)\r\n)");
  std::smatch m;
  if (!std::regex_search(text, m, kMoveLine)) return std::nullopt;
  return std::pair(std::stoi(m[1]), std::stoi(m[2]));
}

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A user, from an address of its own, who plays the engine as black and waits for its reply.
class EngineUser {
 public:
  EngineUser(int port, const std::string& name, const std::string& from)
      : fd_(LogIn(port, name, from.c_str())) {}
  bool Valid() const { return fd_.Valid(); }
  // Starts a game as black at the level; the engine moves first.
  void Play(int level) {
    seen_.clear();
    asked_ = Clock::now();
    SendAll(fd_.Get(), "play black " + std::to_string(level) + "\r");
  }
  // The engine's first move, once it has come: how long it took, and the clocks shown.
  std::optional<std::pair<double, std::pair<int, int>>> Reply(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!FirstMoveClocks(seen_) && Clock::now() < deadline) {
      std::string more;
      ReadUntil(fd_.Get(), more, "\n", 100);
      seen_ += more;
    }
    const auto clocks = FirstMoveClocks(seen_);
    if (!clocks) return std::nullopt;
    return std::pair(MsSince(asked_), *clocks);
  }
  void Resign() {
    SendAll(fd_.Get(), "resign\r");
    ReadUntil(fd_.Get(), seen_, " resigns.", 5'000);
  }
  const std::string& Seen() const { return seen_; }

 private:
  Fd fd_;
  std::string seen_;
  Clock::time_point asked_;
};

}  // namespace qsrv_tcp
