// Engine hosts for the tests: an outside engine served on a loopback port by systemd's
// socket activation (a process of its own for each connection, as qsrv-engine.socket has it),
// killed with every engine it started when the test lets go, or when the test says.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/child.h"
#include "base/unique_fd.h"

namespace qsrv_test {

inline const std::string kSocketActivate = "/usr/bin/systemd-socket-activate";

// A loopback port no one listens on now.
inline int FreePort() {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    return 0;
  return ntohs(addr.sin_port);
}

inline bool Accepts(int port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

class EngineHostProcess {
 public:
  // Serves the command on the port (a free one when 0); Running() says whether it does.
  explicit EngineHostProcess(const std::vector<std::string>& command, int port = 0)
      : port_(port ? port : FreePort()) {
    std::vector<std::string> argv = {kSocketActivate, "--accept", "--inetd",
                                     "--listen=127.0.0.1:" + std::to_string(port_)};
    argv.insert(argv.end(), command.begin(), command.end());
    base::Spawned spawned = base::Spawn(argv, {});
    if (!spawned.child) return;
    child_ = std::move(spawned.child);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Accepts(port_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool Running() const { return child_.has_value() && Accepts(port_); }
  int Port() const { return port_; }
  std::string Address(int searches = 1) const {
    return "tcp:127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(searches);
  }
  // The host goes at once, with the engines it serves: a machine that is switched off.
  void Kill() {
    if (child_) child_->End({{SIGKILL, std::chrono::milliseconds(0)}});
    child_.reset();
  }

 private:
  int port_;
  std::optional<base::Child> child_;
};

// Whether systemd's socket activation is there to serve hosts with (scripts/setup installs it).
inline bool CanServeHosts() {
  return std::filesystem::exists(kSocketActivate);
}

}  // namespace qsrv_test
