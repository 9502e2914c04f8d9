// A TCP connection as the line, for a server or a practice server reached over the network. A
// connection is made without blocking (TcpOpening), so that a line opened again while the program
// runs never holds up its loop; opening at the start waits for it.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/detail/serial_line.h"
#include "platform/machine/timed_poll.h"

namespace platform::serial {

bool SplitAddress(const std::string& address, std::string& host, std::string& port) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return false;
  host = address.substr(0, colon);
  port = address.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return !host.empty() && !port.empty();
}

TcpOpening::TcpOpening(std::string address, addrinfo* found, std::string kind)
    : address_(std::move(address)),
      kind_(std::move(kind)),
      found_(found, ::freeaddrinfo),
      next_(found) {}

std::unique_ptr<TcpOpening> TcpOpening::Start(const std::string& address, std::string& why,
                                              const std::string& kind) {
  std::string host, port;
  if (!SplitAddress(address, host, port)) {
    why = kind + ":" + address + ": not HOST:PORT";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    why = kind + ":" + address + ": " + ::gai_strerror(rc);
    return nullptr;
  }
  auto opening = std::make_unique<TcpOpening>(address, found, kind);
  opening->StartNext();
  return opening;
}

void TcpOpening::StartNext() {
  fd_.Reset();
  for (; next_ != nullptr && !fd_.Valid(); next_ = next_->ai_next) {
    const addrinfo& a = *next_;
    base::UniqueFd fd(::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol));
    if (!fd.Valid()) {
      error_ = errno;
      continue;
    }
    if (::connect(fd.Get(), a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS &&
        errno != EINTR) {
      error_ = errno;
      continue;
    }
    fd_ = std::move(fd);
    deadline_ = std::chrono::steady_clock::now() + kConnectTimeout;
  }
}

TcpOpening::State TcpOpening::Check(int wait_ms, std::unique_ptr<Line>& line, std::string& why) {
  base::UniqueFd socket;
  const State state = CheckSocket(wait_ms, socket, why);
  if (state == State::kOpen)
    line = std::make_unique<Line>(std::move(socket), Line::Transport::kSocket);
  return state;
}

TcpOpening::State TcpOpening::CheckSocket(int wait_ms, base::UniqueFd& socket, std::string& why) {
  while (fd_.Valid()) {
    pollfd waited{fd_.Get(), POLLOUT, 0};
    const int n = PollFor(&waited, 1, wait_ms);
    int error = 0;
    if (n == 0) {
      if (std::chrono::steady_clock::now() < deadline_) return State::kPending;
      error = ETIMEDOUT;
    } else if (n < 0) {
      error = errno;
    } else {
      socklen_t length = sizeof error;
      if (::getsockopt(fd_.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    }
    if (error == 0) {
      // Typed lines and moves are small; they should leave at once, not wait for more.
      const int one = 1;
      (void)::setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      socket = std::move(fd_);
      return State::kOpen;
    }
    error_ = error;
    StartNext();
  }
  why = kind_ + ":" + address_ + ": " + std::strerror(error_);
  return State::kFailed;
}

std::unique_ptr<Line> OpenTcp(const std::string& address, std::string& why) {
  std::unique_ptr<TcpOpening> opening = TcpOpening::Start(address, why);
  if (!opening) return nullptr;
  std::unique_ptr<Line> line;
  // Each address gets its own time; a wait of -1 would outlast the deadline.
  const int wait_ms =
      int(std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout).count());
  while (opening->Check(wait_ms, line, why) == TcpOpening::State::kPending) {
  }
  return line;
}

}  // namespace platform::serial
