#include "server/net/io_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace qsrv {
namespace {

// The system's send buffer of a socket, fixed rather than grown to megabytes for a user who
// does not read: far more than a game's lines need.
constexpr int kSocketSendBuffer = 64 << 10;

constexpr std::string_view kTurnedAway =
    "Sorry, the server has no room for another connection.\r\n";

base::UniqueFd OpenSpare() {
  return base::UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

// Writes all of it to a blocking descriptor; false when the other end is gone.
// An address as the limits and the guests' names know it; an IPv4 one reached through an
// IPv6 socket is written as IPv4.
std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                sizeof text);
    return text;
  }
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    ::inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
    return text;
  }
  ::inet_ntop(AF_INET6, &v6, text, sizeof text);
  return text;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

WakePipe::WakePipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    read_ = base::UniqueFd(fds[0]);
    write_ = base::UniqueFd(fds[1]);
  }
}

void WakePipe::Notify() {
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = ::write(write_.Get(), &byte, 1);
}

void WakePipe::Drain() {
  char buffer[64];
  while (::read(read_.Get(), buffer, sizeof buffer) > 0) {
  }
}

IoLoop::IoLoop(Sessions& server, WakePipe& wake, LoopLimits limits)
    : server_(server), wake_(wake), limits_(std::move(limits)) {
  server_.MeasureUnsentWith([this](UserId user) { return Unsent(user); });
}

size_t IoLoop::Unsent(UserId user) const {
  for (const Connection& c : connections_) {
    if (c.user != user || c.awaiting_bridge_line) continue;
    int queued = 0;
    if (c.socket.Valid() && ::ioctl(c.socket.Get(), SIOCOUTQ, &queued) != 0) queued = 0;
    return c.out.size() + static_cast<size_t>(std::max(queued, 0));
  }
  return 0;
}

void IoLoop::AddStdio(std::optional<std::string> name) {
  Connection c;
  c.read_fd = 0;
  c.write_fd = 1;
  c.stdio = true;
  c.user = server_.Connect(std::move(name), {});
  connections_.push_back(std::move(c));
  stdio_mode_ = true;
}

bool IoLoop::Listen(const std::string& spec, std::string& error) {
  std::string host;
  std::string port_text = spec;
  if (spec.starts_with('[')) {
    const size_t close = spec.find("]:");
    if (close == std::string::npos) {
      error = "not [IPV6]:PORT: " + spec;
      return false;
    }
    host = spec.substr(1, close - 1);
    port_text = spec.substr(close + 2);
  } else if (const size_t colon = spec.rfind(':'); colon != std::string::npos) {
    host = spec.substr(0, colon);
    port_text = spec.substr(colon + 1);
  }
  int port = -1;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535) {
    error = "not a port: " + port_text;
    return false;
  }
  // Loopback by default is both of this machine's loopback addresses, IPv6 where it has it.
  const bool both_loopbacks = host.empty() || host == "localhost";
  const std::vector<std::string> hosts =
      both_loopbacks ? std::vector<std::string>{"127.0.0.1", "::1"} : std::vector{host};
  for (const std::string& one : hosts) {
    sockaddr_storage addr{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    if (::inet_pton(AF_INET, one.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(static_cast<uint16_t>(port));
      length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, one.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(static_cast<uint16_t>(port));
      length = sizeof *v6;
    } else {
      error = "not an IP address: " + one;
      return false;
    }
    base::UniqueFd fd(::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int one_flag = 1;
    const int zero = 0;
    const bool ok =
        fd.Valid() &&
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one_flag, sizeof one_flag) == 0 &&
        // "[::]" is every address, IPv4 ones too, whatever the system's default.
        (addr.ss_family != AF_INET6 ||
         ::setsockopt(fd.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) == 0) &&
        ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), length) == 0 &&
        ::listen(fd.Get(), SOMAXCONN) == 0;
    if (!ok) {
      // A machine without IPv6 still listens on IPv4's loopback.
      if (both_loopbacks && !listeners_.empty()) continue;
      error = spec + ": " + std::strerror(errno);
      return false;
    }
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length);
    // The second loopback takes the port the first was given.
    port = ntohs(addr.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    if (port_ == 0) port_ = port;
    listeners_.push_back(std::move(fd));
  }
  spare_ = OpenSpare();
  return true;
}

bool IoLoop::Refused(int fd, const std::string& address) const {
  const auto from_there = std::count_if(
      connections_.begin(), connections_.end(),
      [&](const Connection& c) { return c.address == address && !c.awaiting_bridge_line; });
  if (limits_.max_per_address <= 0 || from_there < limits_.max_per_address) return false;
  // One line, then closed: the places of the server are not for one address to take.
  const std::string refusal = "Sorry, " + std::to_string(limits_.max_per_address) +
                              " connections from your address are here already.\r\n";
  [[maybe_unused]] const ssize_t n = ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
  return true;
}

void IoLoop::Accept(int listener) {
  while (true) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    base::UniqueFd fd(::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) TurnAway(listener);
      return;
    }
    const std::string address = AddressText(peer);
    const bool bridged = !limits_.bridge_address.empty() && address == limits_.bridge_address;
    if (!bridged && Refused(fd.Get(), address)) continue;
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer, sizeof kSocketSendBuffer);
    Connection c;
    if (tls_ && !(c.tls = tls_->Start(fd.Get(), limits_.handshake_time)))
      continue;  // no memory for its TLS
    c.read_fd = c.write_fd = fd.Get();
    c.socket = std::move(fd);
    c.accepted = std::chrono::steady_clock::now();
    // The address lets a guest whose line dropped come back to its game.
    c.address = address;
    if (bridged)
      c.awaiting_bridge_line = true;
    else
      Join(c, {});
    connections_.push_back(std::move(c));
  }
}

void IoLoop::Join(Connection& c, std::string_view bytes) {
  c.awaiting_bridge_line = false;
  c.user = server_.Connect(std::nullopt, c.address);
  if (!bytes.empty()) server_.Receive(c.user, bytes);
}

void IoLoop::ReadBridgeLine(Connection& c, std::string_view bytes) {
  c.bridge_line += bytes;
  const size_t end = c.bridge_line.find('\n');
  if (end == std::string::npos) {
    if (c.bridge_line.size() > 128) c.broken = true;  // no bridge says that much
    return;
  }
  std::string line = c.bridge_line.substr(0, end);
  const std::string rest = c.bridge_line.substr(end + 1);
  c.bridge_line.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  in6_addr any;
  const std::string address =
      line.starts_with(kBridgeLinePrefix) ? line.substr(kBridgeLinePrefix.size()) : "";
  if (::inet_pton(AF_INET, address.c_str(), &any) != 1 &&
      ::inet_pton(AF_INET6, address.c_str(), &any) != 1) {
    c.broken = true;  // not the bridge: nobody else connects from its address
    return;
  }
  if (Refused(c.read_fd, address)) {
    c.broken = true;
    return;
  }
  c.address = address;
  Join(c, rest);
}

bool IoLoop::SpeaksPlainToTls(Connection& c) {
  if (!c.tls || c.hello_seen || !c.tls->Handshaking()) return false;
  unsigned char first = 0;
  const ssize_t n = ::recv(c.read_fd, &first, 1, MSG_PEEK);
  // A TLS record of a handshake starts with 22.
  if (n == 1 && first == 22) {
    c.hello_seen = true;
    return false;
  }
  const bool waited = std::chrono::steady_clock::now() - c.accepted >= kPlainClientTime;
  if (n != 1 && !waited) return false;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  ::getsockname(c.read_fd, reinterpret_cast<sockaddr*>(&local), &length);
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&local);
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&local);
  const std::string host = AddressText(local);
  const int port = ntohs(local.ss_family == AF_INET6 ? v6->sin6_port : v4->sin_port);
  const std::string told = "This port speaks TLS: connect with xjclient --line tls:" +
                           (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                           std::to_string(port) + ".\r\n";
  [[maybe_unused]] const ssize_t sent = ::send(c.read_fd, told.data(), told.size(), MSG_NOSIGNAL);
  c.broken = true;
  return true;
}

bool IoLoop::Paused(const Connection& c) const {
  return c.broken || c.out.size() >= kOutputPause;
}

void IoLoop::TurnAway(int listener) {
  if (!turning_away_told_) {
    turning_away_told_ = true;
    std::fprintf(stderr,
                 "qsrv: out of file descriptors: new connections are turned away until some "
                 "close\n");
  }
  spare_.Reset();
  while (true) {
    base::UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid() && (errno == EINTR || errno == ECONNABORTED)) continue;
    if (!fd.Valid()) break;
    [[maybe_unused]] const ssize_t n =
        ::send(fd.Get(), kTurnedAway.data(), kTurnedAway.size(), MSG_NOSIGNAL);
  }
  spare_ = OpenSpare();
  // Another thread took the last descriptor: wait for a connection to close.
  if (!spare_.Valid()) accept_paused_ = true;
}

void IoLoop::Read(Connection& c) {
  char buffer[TlsSession::kRecordBytes];
  ssize_t n;
  do {
    n = c.tls ? c.tls->Read(buffer, sizeof buffer) : ::read(c.read_fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    const std::string_view bytes(buffer, static_cast<size_t>(n));
    if (c.awaiting_bridge_line)
      ReadBridgeLine(c, bytes);
    else
      server_.Receive(c.user, bytes);
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    c.eof = true;
  }
}

void IoLoop::Write(Connection& c) {
  if (c.out.empty()) return;
  if (c.stdio) {
    if (!WriteAll(c.write_fd, c.out)) c.broken = true;
    c.out.clear();
    return;
  }
  // TLS takes no byte before the loop has seen that the first starts a handshake.
  if (c.tls && !c.hello_seen) return;
  const ssize_t n = c.tls ? c.tls->Send(c.out.data(), c.out.size())
                          : ::send(c.write_fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
  if (n > 0) c.out.erase(0, static_cast<size_t>(n));
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.broken = true;
  // A closing connection's last lines wait for its TLS handshake, which has a time limit.
  c.blocked = !c.out.empty() && !(c.tls && c.tls->Handshaking());
  if (c.out.size() > kMaxUnreadOutput) c.broken = true;
}

void IoLoop::Collect() {
  for (Connection& c : connections_) {
    if (c.broken || c.awaiting_bridge_line) continue;
    c.out += server_.TakeOutput(c.user);
    Write(c);
  }
}

void IoLoop::CloseFinished() {
  bool closed = false;
  const auto now = std::chrono::steady_clock::now();
  for (auto it = connections_.begin(); it != connections_.end();) {
    // One that has stopped sending may still read (a half-closed socket), and one that is
    // closing may still have its last lines to take: each is let go once what it was sent is
    // out, as soon as the system takes no more of it, and a closing one within a second.
    const bool joined = !it->awaiting_bridge_line;
    const bool closing = joined && server_.Closing(it->user);
    if (closing && !it->closing_since) it->closing_since = now;
    const bool finishing = it->eof || closing;
    const bool done =
        it->broken || (!joined && (it->eof || now - it->accepted > limits_.handshake_time)) ||
        (closing && now - *it->closing_since >= kClosingTime) ||
        (finishing && (it->blocked || (it->out.empty() && !server_.HasWaitingLines(it->user))));
    if (!done) {
      ++it;
      continue;
    }
    if (joined) server_.Disconnect(it->user);
    if (it->stdio) stdio_done_ = true;
    it = connections_.erase(it);
    closed = true;
  }
  if (closed && accept_paused_) {
    spare_ = OpenSpare();
    accept_paused_ = false;
  }
  // Leaving can end a game: its opponent and observers are told.
  if (closed) Collect();
}

void IoLoop::SendTheRest() {
  constexpr int kShutdownWriteMs = 3000;
  Collect();
  for (int waited = 0; waited < kShutdownWriteMs; waited += 10) {
    std::vector<pollfd> fds;
    for (const Connection& c : connections_)
      if (!c.out.empty() && !c.broken) fds.push_back({c.write_fd, POLLOUT, 0});
    if (fds.empty()) break;
    ::poll(fds.data(), fds.size(), 10);
    for (Connection& c : connections_)
      if (!c.out.empty() && !c.broken) Write(c);
  }
  for (Connection& c : connections_)
    if (!c.awaiting_bridge_line) server_.Disconnect(c.user);
  connections_.clear();
}

bool IoLoop::Run() {
  Collect();
  while (!(stdio_mode_ && stdio_done_)) {
    if (stop_ && *stop_) {
      server_.Shutdown();
      SendTheRest();
      return true;
    }
    std::vector<pollfd> fds;
    fds.push_back({wake_.ReadFd(), POLLIN, 0});
    const bool listening = !listeners_.empty() && !accept_paused_;
    if (listening)
      for (const base::UniqueFd& listener : listeners_) fds.push_back({listener.Get(), POLLIN, 0});
    const size_t first_connection = fds.size();
    // A socket is polled once for both ways, so that poll() never needs more entries than
    // there are descriptors (it refuses that).
    for (const Connection& c : connections_) {
      // More is read only once the last lines are carried out: meanwhile the user's bytes
      // wait in the system's buffer, and make no work. A closing user's are read and dropped,
      // so that its hang-up is seen.
      const bool joined = !c.awaiting_bridge_line;
      const bool reading = !c.eof && (!joined || server_.Closing(c.user) ||
                                      (!server_.HasWaitingLines(c.user) && !Paused(c)));
      const auto in = static_cast<short>(reading ? POLLIN : 0);
      const auto out = static_cast<short>(c.out.empty() ? 0 : POLLOUT);
      if (c.read_fd == c.write_fd) {
        const auto both = static_cast<short>(in | out);
        fds.push_back({c.read_fd, c.tls ? c.tls->Events(both) : both, 0});
      } else {
        fds.push_back({c.read_fd, in, 0});
        fds.push_back({c.write_fd, out, 0});
      }
    }
    const bool more_waiting = std::any_of(connections_.begin(), connections_.end(), [&](auto& c) {
      return !c.awaiting_bridge_line && !Paused(c) && server_.HasLinesToRun(c.user);
    });
    // The loop looks again often while a connection has a time limit of its own running.
    const bool timing = std::any_of(connections_.begin(), connections_.end(), [&](auto& c) {
      return c.closing_since || c.awaiting_bridge_line || (c.tls && c.tls->Handshaking());
    });
    int64_t timeout = more_waiting ? 0 : server_.MsUntilNextEvent();
    if (timing) timeout = std::min<int64_t>(timeout, 100);
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout)) < 0 && errno != EINTR) {
      std::fprintf(stderr, "qsrv: poll: %s\n", std::strerror(errno));
      return false;
    }
    if (fds[0].revents) wake_.Drain();
    if (listening)
      for (size_t i = 0; i < listeners_.size(); ++i)
        if (fds[1 + i].revents) Accept(listeners_[i].Get());
    // Accept may have added connections after the polled ones; they are polled next time.
    for (size_t i = 0, at = first_connection; at < fds.size(); ++i) {
      Connection& c = connections_[i];
      short read_events = fds[at++].revents;
      if (c.tls) read_events = c.tls->Ready(read_events);
      if (c.tls && c.tls->Overdue()) c.broken = true;
      const short write_events = c.read_fd == c.write_fd ? read_events : fds[at++].revents;
      // Looked at before TLS reads the first bytes, which it keeps.
      if (!c.broken && SpeaksPlainToTls(c)) continue;
      if (read_events & (POLLIN | POLLHUP | POLLERR)) Read(c);
      if (write_events & (POLLOUT | POLLERR)) Write(c);
    }
    // Lines held back while a user's output was high go on once it has taken some.
    for (Connection& c : connections_)
      if (!c.awaiting_bridge_line && !Paused(c) && server_.HasLinesToRun(c.user))
        server_.Receive(c.user, {});
    server_.Tick();
    Collect();
    CloseFinished();
  }
  return true;
}

}  // namespace qsrv
