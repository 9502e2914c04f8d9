// A TCP connection as the line, for a server or a practice server reached over the network. A
// connection is made without blocking and its name looked up on a thread (TcpOpening), so that a
// line opened again while the program runs never holds up its loop; opening at the start waits
// for it.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/machine/timed_poll.h"
#include "platform/serial/detail/serial_line.h"

namespace platform::serial {

// Splits at the colon before the port; the port's text is not checked beyond being non-empty. For
// "[X]:23" the bracket closes at 2, so the host is "X", the colon is at 3 and the port is "23".
bool SplitAddress(const std::string& address, std::string& host, std::string& port) {
  size_t colon;
  if (address.starts_with('[')) {
    const size_t close = address.find(']');
    if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':')
      return false;
    host = address.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    host = address.substr(0, colon);
    // A second colon without brackets is refused, because it would be unclear where the host
    // stops.
    if (host.find(':') != std::string::npos) return false;
  }
  port = address.substr(colon + 1);
  return !host.empty() && !port.empty();
}

std::string NotAnAddress(const std::string& address) {
  // First and last colon differ only when there are several, which earns the hint about brackets.
  if (!address.starts_with('[') && address.find(':') != address.rfind(':'))
    return "not HOST:PORT (an IPv6 address goes in brackets: [ADDRESS]:PORT)";
  return "not HOST:PORT";
}

TcpOpening::TcpOpening(std::string address, std::string kind, std::unique_ptr<NameLookup> lookup)
    : address_(std::move(address)), kind_(std::move(kind)), lookup_(std::move(lookup)) {
  // This first deadline covers the name lookup; StartNext sets a new one for each address it
  // tries.
  deadline_ = std::chrono::steady_clock::now() + kConnectTimeout;
}

std::unique_ptr<TcpOpening> TcpOpening::Start(const std::string& address, std::string& why,
                                              const std::string& kind) {
  std::string host, port;
  if (!SplitAddress(address, host, port)) {
    why = kind + ":" + address + ": " + NotAnAddress(address);
    return nullptr;
  }
  return std::make_unique<TcpOpening>(address, kind, std::make_unique<NameLookup>(host, port));
}

TcpOpening::State TcpOpening::TakeAddresses(int wait_ms, std::string& why) {
  // Rounded up, so that a last fraction of a millisecond is waited out rather than polled with 0.
  // The clamp below also turns a negative `wait_ms` into a mere look, never an endless wait.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
  if (!lookup_->Wait(std::max(0, std::min(wait_ms, int(left.count()))))) {
    if (std::chrono::steady_clock::now() < deadline_) return State::kPending;
    why = kind_ + ":" + address_ + ": no answer from the name service within " +
          std::to_string(std::chrono::seconds(kConnectTimeout).count()) + " s";
    return State::kFailed;
  }
  found_ = lookup_->Take(why);
  // A null `lookup_` is what tells CheckSocket that the name is settled, so later calls go
  // straight to the socket.
  lookup_.reset();
  if (!found_) {
    why = kind_ + ":" + address_ + ": " + why;
    return State::kFailed;
  }
  // `next_` points into the list `found_` owns, so `found_` has to stay as long as addresses
  // remain to be tried.
  next_ = found_.get();
  StartNext();
  // kOpen here means only that the addresses are in hand. If no connection could be started, `fd_`
  // is not valid and CheckSocket reports the failure.
  return State::kOpen;
}

void TcpOpening::StartNext() {
  fd_.Reset();
  // The step to the next address also runs after a success, so `next_` is already past the one
  // being tried and a later call goes on from there.
  for (; next_ != nullptr && !fd_.Valid(); next_ = next_->ai_next) {
    const addrinfo& a = *next_;
    base::UniqueFd fd(
        ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol));
    if (!fd.Valid()) {
      error_ = errno;
      continue;
    }
    // EINPROGRESS and EINTR both leave the connection being made in the background; CheckSocket
    // learns the outcome by polling.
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
  if (lookup_) {
    if (const State state = TakeAddresses(wait_ms, why); state != State::kOpen) return state;
  }
  // One turn per address, each with the full `wait_ms`, so a call can outlast it: with 100 ms, a
  // refusal after 50 and a silent second address take about 150.
  while (fd_.Valid()) {
    pollfd waited{fd_.Get(), POLLOUT, 0};
    const int n = PollFor(&waited, 1, wait_ms);
    int error = 0;
    if (n == 0) {
      // An empty poll is a failure only past this address's deadline; before it, the caller is to
      // ask again.
      if (std::chrono::steady_clock::now() < deadline_) return State::kPending;
      error = ETIMEDOUT;
    } else if (n < 0) {
      error = errno;
    } else {
      socklen_t length = sizeof error;
      // The socket turns writable when a connection fails as well as when it succeeds; SO_ERROR
      // tells which, with 0 for connected.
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
  // With several addresses, only the error of the last one that failed is reported.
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
  // The body is empty because Check does the waiting. On failure `line` is still null and `why` is
  // set, so returning `line` serves both outcomes.
  while (opening->Check(wait_ms, line, why) == TcpOpening::State::kPending) {
  }
  return line;
}

}  // namespace platform::serial
