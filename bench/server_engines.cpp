// Engine replies a second with one and with two engine hosts. Each host is `qsrv --uci` served on
// a loopback port by systemd's socket activation (one process per connection, as
// qsrv-engine.socket serves it), standing in for a machine; the qsrv started here plays with them
// alone (--engine tcp:...), its own pool held to one thread so that the hosts are the bottleneck,
// and each host given a few searches at once, well within this machine's cores. Users from
// addresses of their own play black at level 1 again and again: ask, take the engine's first
// move, resign. The replies of each run are counted over its seconds, with their median wait.
//
//   server_engines [--qsrv PATH] [--users N] [--seconds S] [--searches N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/child.h"
#include "base/unique_fd.h"
#include "tests/server/engine_hosts.h"

namespace {

using Clock = std::chrono::steady_clock;

base::UniqueFd Connect(int port, const std::string& from = "127.0.0.1") {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return {};
  return fd;
}

// Reads into `seen` until it holds the text or the time is up.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int timeout_ms = 10'000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool Send(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// A program started here, ended with its group when it goes.
std::optional<base::Child> Start(const std::vector<std::string>& argv, int out = -1) {
  base::Spawned spawned = base::Spawn(argv, {.in = -1, .out = out, .err = -1, .terminal = {}});
  if (!spawned.child)
    std::fprintf(stderr, "cannot start %s: %s\n", argv[0].c_str(), spawned.error.c_str());
  return std::move(spawned.child);
}

struct Figures {
  int replies = 0;
  double per_second = 0;
  double median_ms = 0;
};

// One run: qsrv with the hosts, the users playing for the seconds.
std::optional<Figures> Run(const std::string& qsrv, const std::vector<int>& host_ports,
                           int searches, int users, double seconds) {
  std::vector<std::string> argv = {qsrv,
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--db",
                                   ":memory:",
                                   "--exhibitions",
                                   "0",
                                   "--max-per-address",
                                   "0",
                                   "--engine-threads",
                                   "1"};
  for (int port : host_ports) {
    argv.push_back("--engine");
    argv.push_back("tcp:127.0.0.1:" + std::to_string(port) + "/" + std::to_string(searches));
  }
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  base::UniqueFd banner_in(pipe_ends[0]), banner_out(pipe_ends[1]);
  auto server = Start(argv, banner_out.Get());
  banner_out.Reset();
  std::string banner;
  if (!server || !ReadUntil(banner_in.Get(), banner, "\n")) return std::nullopt;
  const int port = std::atoi(banner.c_str() + banner.rfind(' ') + 1);

  struct User {
    base::UniqueFd fd;
    std::string seen;
    Clock::time_point asked;
  };
  std::vector<User> players(static_cast<size_t>(users));
  for (int i = 0; i < users; ++i) {
    User& user = players[static_cast<size_t>(i)];
    user.fd = Connect(port, "127.0.1." + std::to_string(i + 1));
    std::string seen;
    if (!user.fd.Valid() || !ReadUntil(user.fd.Get(), seen, "login: ") ||
        !Send(user.fd.Get(), "bench" + std::to_string(i) + "\r") ||
        !ReadUntil(user.fd.Get(), seen, "QSRV% ")) {
      std::fprintf(stderr, "user %d cannot log in\n", i);
      return std::nullopt;
    }
  }
  static const std::regex kFirstMove(R"(Game \d+ \S+ - \S+ 1 \S+ \d+ \d+\r\n)");
  std::vector<double> waits;
  const auto start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (User& user : players) {
    user.asked = Clock::now();
    Send(user.fd.Get(), "play black 1\r");
  }
  std::vector<pollfd> polled(players.size());
  while (Clock::now() < end) {
    for (size_t i = 0; i < players.size(); ++i) polled[i] = {players[i].fd.Get(), POLLIN, 0};
    if (::poll(polled.data(), polled.size(), 50) <= 0) continue;
    for (size_t i = 0; i < players.size(); ++i) {
      if (!(polled[i].revents & POLLIN)) continue;
      User& user = players[i];
      char buffer[8192];
      const ssize_t n = ::read(user.fd.Get(), buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      user.seen.append(buffer, static_cast<size_t>(n));
      std::smatch m;
      if (!std::regex_search(user.seen, m, kFirstMove)) continue;
      const auto now = Clock::now();
      if (now < end)
        waits.push_back(std::chrono::duration<double, std::milli>(now - user.asked).count());
      user.seen.erase(0, static_cast<size_t>(m.position(0) + m.length(0)));
      user.asked = now;
      Send(user.fd.Get(), "resign\rplay black 1\r");
    }
  }
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  Figures figures;
  figures.replies = static_cast<int>(waits.size());
  figures.per_second = waits.size() / took;
  if (!waits.empty()) {
    std::nth_element(waits.begin(), waits.begin() + waits.size() / 2, waits.end());
    figures.median_ms = waits[waits.size() / 2];
  }
  server->End({{SIGTERM, std::chrono::milliseconds(2000)}});
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::string qsrv = (std::filesystem::path(argv[0]).parent_path() / "qsrv").string();
  int users = 24, searches = 3;
  double seconds = 8;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i], value = argv[i + 1];
    if (arg == "--qsrv")
      qsrv = value;
    else if (arg == "--users")
      users = std::max(1, std::atoi(value.c_str()));
    else if (arg == "--seconds")
      seconds = std::max(1.0, std::atof(value.c_str()));
    else if (arg == "--searches")
      searches = std::max(1, std::atoi(value.c_str()));
  }
  if (!qsrv_test::CanServeHosts()) {
    std::fprintf(stderr, "server_engines: %s is missing (scripts/setup installs systemd)\n",
                 qsrv_test::kSocketActivate.c_str());
    return 77;
  }
  ::signal(SIGPIPE, SIG_IGN);
  // The hosts: two machines' worth, each serving qsrv --uci on a port of its own.
  std::vector<std::unique_ptr<qsrv_test::EngineHostProcess>> hosts;
  std::vector<int> ports;
  for (int i = 0; i < 2; ++i) {
    hosts.push_back(
        std::make_unique<qsrv_test::EngineHostProcess>(std::vector<std::string>{qsrv, "--uci"}));
    if (!hosts.back()->Running()) {
      std::fprintf(stderr, "server_engines: an engine host did not start\n");
      return 1;
    }
    ports.push_back(hosts.back()->Port());
  }
  std::printf(
      "engine hosts (qsrv --uci over TCP), %d searches at once each, qsrv's own pool of 1;"
      " %d users at level 1 for %.0f s:\n",
      searches, users, seconds);
  double one = 0;
  for (size_t count = 1; count <= ports.size(); ++count) {
    const auto figures =
        Run(qsrv, std::vector<int>(ports.begin(), ports.begin() + count), searches, users, seconds);
    if (!figures) {
      std::fprintf(stderr, "server_engines: the run with %zu hosts failed\n", count);
      return 1;
    }
    if (count == 1) one = figures->per_second;
    std::printf("  %zu host%s: %d replies, %.1f a second, median %.0f ms", count,
                count == 1 ? "" : "s", figures->replies, figures->per_second, figures->median_ms);
    if (count > 1 && one > 0) std::printf(" (%.2f times one host's)", figures->per_second / one);
    std::printf("\n");
  }
  return 0;
}
