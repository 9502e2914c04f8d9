// A TCP connection as the line, for a server or a practice server reached over the network.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/serial_line.h"
#include "platform/timed_poll.h"

namespace platform::serial {

namespace {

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

// Returns 0 or the errno that ended the attempt.
int Connect(int fd, const addrinfo& address) {
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  pollfd waited{fd, POLLOUT, 0};
  const int n = PollFor(&waited, 1, kConnectTimeoutMs);
  if (n == 0) return ETIMEDOUT;
  if (n < 0) return errno;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

}  // namespace

UniqueFd ConnectTcp(const std::string& kind, const std::string& address, std::string& host,
                    std::string& why) {
  std::string port;
  if (!SplitAddress(address, host, port)) {
    why = kind + ":" + address + ": not HOST:PORT";
    return {};
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    why = kind + ":" + address + ": " + ::gai_strerror(rc);
    return {};
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, ::freeaddrinfo);
  int error = ECONNREFUSED;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd.Valid()) {
      error = errno;
      continue;
    }
    error = Connect(fd.Get(), *a);
    if (error != 0) continue;
    // Typed lines and moves are small; they should leave at once, not wait for more.
    const int one = 1;
    (void)::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  why = kind + ":" + address + ": " + std::strerror(error);
  return {};
}

std::unique_ptr<Line> OpenTcp(const std::string& address, std::string& why) {
  std::string host;
  UniqueFd fd = ConnectTcp("tcp", address, host, why);
  if (!fd.Valid()) return nullptr;
  return std::make_unique<Line>(std::move(fd), Line::Transport::kSocket);
}

}  // namespace platform::serial
