#include "server/net/io_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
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

// What epoll hands back for the wake-up pipe and for the listeners (by their index); the
// connections' keys count up from 1.
constexpr uint64_t kWakeKey = 0;
constexpr uint64_t kListenerKey = uint64_t{1} << 63;
// Events taken from epoll at once.
constexpr int kEventsAtOnce = 256;

// epoll's events are poll()'s, bit for bit, for those the loop uses.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLERR == POLLERR &&
              EPOLLHUP == POLLHUP);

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
    : server_(server),
      wake_(wake),
      limits_(std::move(limits)),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  server_.MeasureUnsentWith([this](UserId user) { return Unsent(user); });
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kWakeKey;
  ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, wake_.ReadFd(), &event);
}

IoLoop::Connection* IoLoop::Find(UserId user) {
  const auto key = by_user_.find(user);
  if (key == by_user_.end()) return nullptr;
  const auto it = connections_.find(key->second);
  return it == connections_.end() ? nullptr : &it->second;
}

size_t IoLoop::Unsent(UserId user) const {
  const auto key = by_user_.find(user);
  if (key == by_user_.end()) return 0;
  const Connection& c = connections_.at(key->second);
  int queued = 0;
  if (c.socket.Valid() && ::ioctl(c.socket.Get(), SIOCOUTQ, &queued) != 0) queued = 0;
  return c.out.size() + static_cast<size_t>(std::max(queued, 0));
}

void IoLoop::AddStdio(std::optional<std::string> name) {
  Connection& c = connections_[stdio_key_ = next_key_++];
  c.key = stdio_key_;
  c.read_fd = 0;
  c.write_fd = 1;
  c.stdio = true;
  c.user = server_.Connect(std::move(name), {});
  by_user_[c.user] = c.key;
  stdio_mode_ = true;
  Look(c);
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
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerKey | listeners_.size();
    ::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd.Get(), &event);
    listeners_.push_back(std::move(fd));
  }
  spare_ = OpenSpare();
  return true;
}

bool IoLoop::Refused(int fd, const std::string& address) const {
  if (limits_.max_per_address <= 0) return false;
  const auto from_there = per_address_.find(address);
  if (from_there == per_address_.end() || from_there->second < limits_.max_per_address)
    return false;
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
    std::unique_ptr<TlsSession> tls;
    if (tls_ && !(tls = tls_->Start(fd.Get(), limits_.handshake_time)))
      continue;  // no memory for its TLS
    const Key key = next_key_++;
    Connection& c = connections_[key];
    c.key = key;
    c.tls = std::move(tls);
    c.read_fd = c.write_fd = fd.Get();
    c.socket = std::move(fd);
    c.accepted = std::chrono::steady_clock::now();
    // The address lets a guest whose line dropped come back to its game.
    c.address = address;
    if (c.tls) {
      // Just past the limits, so that they have run out when the connection is looked at.
      LookAt(c.accepted + kPlainClientTime + std::chrono::milliseconds(1), c);
      LookAt(c.accepted + limits_.handshake_time + std::chrono::milliseconds(1), c);
    }
    if (bridged) {
      c.awaiting_bridge_line = true;
      LookAt(c.accepted + limits_.handshake_time + std::chrono::milliseconds(1), c);
    } else {
      Join(c, {});
    }
    Look(c);
  }
}

void IoLoop::Join(Connection& c, std::string_view bytes) {
  c.awaiting_bridge_line = false;
  ++per_address_[c.address];
  c.user = server_.Connect(std::nullopt, c.address);
  by_user_[c.user] = c.key;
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
  if (!spare_.Valid()) {
    accept_paused_ = true;
    Listening(false);
  }
}

void IoLoop::Listening(bool on) {
  for (size_t i = 0; i < listeners_.size(); ++i) {
    epoll_event event{};
    event.events = on ? uint32_t{EPOLLIN} : 0;
    event.data.u64 = kListenerKey | i;
    ::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, listeners_[i].Get(), &event);
  }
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

bool IoLoop::Reading(const Connection& c) const {
  // More is read only once the last lines are carried out: meanwhile the user's bytes wait in
  // the system's buffer, and make no work. A closing user's are read and dropped, so that its
  // hang-up is seen.
  const bool joined = !c.awaiting_bridge_line;
  return !c.eof &&
         (!joined || server_.Closing(c.user) || (!server_.HasWaitingLines(c.user) && !Paused(c)));
}

void IoLoop::Serve(Connection& c, short events) {
  short read_events = events;
  if (c.tls) read_events = c.tls->Ready(read_events);
  if (c.tls && c.tls->Overdue()) c.broken = true;
  const short write_events = read_events;
  Look(c);
  // Looked at before TLS reads the first bytes, which it keeps.
  if (!c.broken && SpeaksPlainToTls(c)) return;
  if (read_events & (POLLIN | POLLHUP | POLLERR)) Read(c);
  if (write_events & (POLLOUT | POLLERR)) Write(c);
}

void IoLoop::Look(Connection& c) {
  if (c.looked) return;
  c.looked = true;
  look_.push_back(c.key);
}

void IoLoop::Collect() {
  for (const UserId user : server_.TakeReady()) {
    Connection* c = Find(user);
    if (!c) continue;
    Look(*c);
    if (c->broken || c->awaiting_bridge_line) continue;
    c->out += server_.TakeOutput(user);
    Write(*c);
  }
}

void IoLoop::Wait(Connection& c) {
  const auto in = static_cast<short>(Reading(c) ? POLLIN : 0);
  const auto out = static_cast<short>(c.out.empty() || c.stdio ? 0 : int{POLLOUT});
  const auto both = static_cast<short>(in | out);
  const int events = c.tls ? c.tls->Events(both) : both;
  if (c.unwaitable || events == c.registered) return;
  epoll_event event{};
  event.events = static_cast<uint32_t>(events);
  event.data.u64 = c.key;
  if (c.registered < 0) {
    if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, c.read_fd, &event) != 0) {
      // Standard input from a file, which is always ready.
      if (c.stdio && errno == EPERM) c.unwaitable = true;
      return;
    }
  } else if (::epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, c.read_fd, &event) != 0) {
    return;
  }
  c.registered = events;
}

bool IoLoop::Finished(Connection& c, Time now) {
  c.looked = false;
  if (c.tls && c.tls->Overdue()) c.broken = true;
  if (!c.broken && c.tls && !c.hello_seen) SpeaksPlainToTls(c);
  // One that has stopped sending may still read (a half-closed socket), and one that is
  // closing may still have its last lines to take: each is let go once what it was sent is
  // out, as soon as the system takes no more of it, and a closing one within a second.
  const bool joined = !c.awaiting_bridge_line;
  const bool closing = joined && server_.Closing(c.user);
  if (closing && !c.closing_since) {
    c.closing_since = now;
    LookAt(now + kClosingTime, c);
  }
  const bool finishing = c.eof || closing;
  const bool done =
      c.broken || (!joined && (c.eof || now - c.accepted > limits_.handshake_time)) ||
      (closing && now - *c.closing_since >= kClosingTime) ||
      (finishing && (c.blocked || (c.out.empty() && !server_.HasWaitingLines(c.user))));
  if (done) return true;
  // Lines held back while a user's output was high go on once it has taken some.
  if (joined && !Paused(c) && server_.HasLinesToRun(c.user)) runnable_.push_back(c.user);
  Wait(c);
  return false;
}

void IoLoop::Close(Connection& c) {
  if (!c.awaiting_bridge_line) {
    server_.Disconnect(c.user);
    by_user_.erase(c.user);
    if (const auto it = per_address_.find(c.address); it != per_address_.end() && --it->second <= 0)
      per_address_.erase(it);
  }
  if (c.stdio) stdio_done_ = true;
  // Closing the socket takes it out of epoll.
  connections_.erase(c.key);
}

bool IoLoop::LookAtConnections() {
  bool closed = false;
  const auto now = std::chrono::steady_clock::now();
  std::vector<Key> looking;
  looking.swap(look_);
  for (const Key key : looking) {
    const auto it = connections_.find(key);
    if (it == connections_.end()) continue;
    if (Finished(it->second, now)) {
      Close(it->second);
      closed = true;
    }
  }
  if (closed && accept_paused_) {
    spare_ = OpenSpare();
    accept_paused_ = false;
    Listening(true);
  }
  return closed;
}

void IoLoop::SendTheRest() {
  constexpr int kShutdownWriteMs = 3000;
  Collect();
  for (int waited = 0; waited < kShutdownWriteMs; waited += 10) {
    std::vector<pollfd> fds;
    for (const auto& [key, c] : connections_)
      if (!c.out.empty() && !c.broken) fds.push_back({c.write_fd, POLLOUT, 0});
    if (fds.empty()) break;
    ::poll(fds.data(), fds.size(), 10);
    for (auto& [key, c] : connections_)
      if (!c.out.empty() && !c.broken) Write(c);
  }
  for (const auto& [key, c] : connections_)
    if (!c.awaiting_bridge_line) server_.Disconnect(c.user);
  connections_.clear();
  by_user_.clear();
}

bool IoLoop::Run() {
  if (!epoll_.Valid()) {
    std::fprintf(stderr, "qsrv: epoll: %s\n", std::strerror(errno));
    return false;
  }
  Collect();
  LookAtConnections();
  while (!(stdio_mode_ && stdio_done_)) {
    if (stop_ && *stop_) {
      server_.Shutdown();
      SendTheRest();
      return true;
    }
    Connection* unwaitable = nullptr;
    if (const auto it = connections_.find(stdio_key_);
        it != connections_.end() && it->second.unwaitable && Reading(it->second))
      unwaitable = &it->second;
    const auto now = std::chrono::steady_clock::now();
    int64_t timeout =
        runnable_.empty() && look_.empty() && !unwaitable ? server_.MsUntilNextEvent() : 0;
    if (!timers_.empty())
      timeout = std::clamp<int64_t>(
          std::chrono::ceil<std::chrono::milliseconds>(timers_.top().first - now).count(), 0,
          timeout);
    epoll_event events[kEventsAtOnce];
    const int n = ::epoll_wait(epoll_.Get(), events, kEventsAtOnce, static_cast<int>(timeout));
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "qsrv: epoll_wait: %s\n", std::strerror(errno));
      return false;
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t key = events[i].data.u64;
      if (key == kWakeKey) {
        wake_.Drain();
      } else if (key & kListenerKey) {
        if (!accept_paused_) Accept(listeners_[key & ~kListenerKey].Get());
      } else if (const auto it = connections_.find(key); it != connections_.end()) {
        Serve(it->second, static_cast<short>(events[i].events));
      }
    }
    if (unwaitable) Read(*unwaitable), Look(*unwaitable);
    const auto after = std::chrono::steady_clock::now();
    while (!timers_.empty() && timers_.top().first <= after) {
      if (const auto it = connections_.find(timers_.top().second); it != connections_.end())
        Look(it->second);
      timers_.pop();
    }
    std::vector<UserId> runnable;
    runnable.swap(runnable_);
    for (const UserId user : runnable)
      if (const Connection* c = Find(user); c && !Paused(*c) && server_.HasLinesToRun(user))
        server_.Receive(user, {});
    server_.Tick();
    // Leaving can end a game: its opponent and observers are told.
    do Collect();
    while (LookAtConnections());
  }
  return true;
}

}  // namespace qsrv
