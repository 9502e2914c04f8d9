// What the serial kit's tests share: a pty pair standing for a serial cable, a listening socket, a
// host that counts line failures, and bounded waits that keep polling as the programs' loops do.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/serial/detail/serial_line.h"
#include "platform/serial/serial.h"

namespace platform::serial_test {

using serial::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 2;
constexpr int kRxSize = 4096;
constexpr int kTxSize = 2048;

// The two ends of a fresh pty: the kit opens the slave by its path, the test plays the far end on
// the master.
struct PtyPair {
  PtyPair() {
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) return;
    master = base::UniqueFd(m);
    slave = base::UniqueFd(s);
    path = ::ttyname(s);
  }
  base::UniqueFd master;
  base::UniqueFd slave;
  std::string path;
};

// A listening socket on the loopback (127.0.0.1, or ::1), on a port the OS picks.
struct Listener {
  enum class Family { kIpv4, kIpv6 };
  // `port` 0 lets the OS pick one; another takes that port again (a listener gone before).
  // `receive_buffer`, when not 0, is the size of the system's receive buffer of the connections it
  // accepts: a small one fills up soon, so the line's sends meet a full socket. A machine without
  // IPv6 leaves an IPv6 listener's `number` 0.
  explicit Listener(uint16_t port = 0, int receive_buffer = 0, Family family = Family::kIpv4)
      : fd(::socket(family == Family::kIpv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int one = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (receive_buffer > 0)
      ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_storage storage{};
    socklen_t length;
    if (family == Family::kIpv6) {
      auto& a = reinterpret_cast<sockaddr_in6&>(storage);
      a.sin6_family = AF_INET6;
      a.sin6_port = htons(port);
      a.sin6_addr = in6addr_loopback;
      length = sizeof a;
    } else {
      auto& a = reinterpret_cast<sockaddr_in&>(storage);
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof a;
    }
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    if (::bind(fd.Get(), address, length) != 0 || ::listen(fd.Get(), 1) != 0 ||
        ::getsockname(fd.Get(), address, &length) != 0) {
      return;
    }
    number = ntohs(family == Family::kIpv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                                           : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    host = family == Family::kIpv6 ? "[::1]" : "127.0.0.1";
    spec = "tcp:" + host + ":" + std::to_string(number);
  }
  base::UniqueFd Accept() const {
    return base::UniqueFd(::accept4(fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  base::UniqueFd fd;
  uint16_t number = 0;
  std::string host;  // as a line names it
  std::string spec;
};

// Reads what the far end got, polling the kit meanwhile so it sends.
inline std::string FarEndReads(int fd, size_t count) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (got.size() < count && Clock::now() < deadline) {
    Poll();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1) == 1) {
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, n);
    }
  }
  return got;
}

class CountingHost : public Host {
 public:
  explicit CountingHost(std::vector<std::string>& failures) : failures_(failures) {}
  void TakeEvents() override {}
  void Present(const Display&) override {}
  void Wait(const std::vector<int>& fds, int timeout_ms) override { WaitForFds(fds, timeout_ms); }
  void Bell() override {}
  void ShowLineFailure(const std::string& message) override { failures_.push_back(message); }

 private:
  std::vector<std::string>& failures_;
};

// Every test starts with all ports closed and the default lines, and leaves them so.
class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallHost(std::make_unique<CountingHost>(failures_)); }
  void TearDown() override {
    serial::CloseAll();
    for (int port = 1; port <= 4; ++port) SetLineSpec(port, "");
    SetReconnect(Reconnect::kNetworkLines);
    while (TakeLineNotice()) {
    }
    InstallHost(nullptr);
  }

  static int Open(const std::string& spec, unsigned speed = 9600, int parity = kParityNone,
                  int databits = kDataBits8, int flag = 1) {
    SetLineSpec(kPort, spec);
    return comm_opn(kPort, speed, parity, databits, kStopBits1, kRxSize, kTxSize, flag);
  }

  // Polls until `done` holds or `limit` passes; returns whether it held.
  template <typename Done>
  static bool PollUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      Poll();
    }
    return true;
  }

  // The next line notice, polling as a loop does meanwhile; nothing when none comes within `limit`.
  static std::optional<LineNotice> NextNotice(
      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::optional<LineNotice> notice;
    PollUntil([&] { return (notice = TakeLineNotice()).has_value(); }, limit);
    return notice;
  }

  // Takes received bytes the way the loops do, until `count` have come or the wait runs out.
  static std::string Receive(size_t count,
                             std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::string got;
    PollUntil(
        [&] {
          while (got.size() < count && lc_icnt(kPort) > 0) got += static_cast<char>(lc_get(kPort));
          return got.size() >= count;
        },
        limit);
    return got;
  }

  // The line has failed: reported exactly once however long the program goes on, sends are dropped,
  // and its descriptor is no longer waited on (a hung-up descriptor would end every wait at once).
  void ExpectFailedOnce() {
    ASSERT_TRUE(PollUntil([&] { return !failures_.empty(); })) << "no failure reported";
    for (int i = 0; i < 50; ++i) {
      Poll();
      EXPECT_EQ(lc_puts(kPort, "x\r", 2), 0);
    }
    EXPECT_EQ(failures_.size(), 1u);
    std::vector<int> fds;
    serial::AppendLineFdsToWaitOn(fds);
    EXPECT_TRUE(fds.empty());
  }

  std::vector<std::string> failures_;
};

}  // namespace platform::serial_test
