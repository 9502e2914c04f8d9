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

IoLoop::IoLoop(Sessions& server, WakePipe& wake, int max_per_address)
    : server_(server), wake_(wake), max_per_address_(max_per_address) {
  server_.MeasureUnsentWith([this](UserId user) { return Unsent(user); });
}

size_t IoLoop::Unsent(UserId user) const {
  for (const Connection& c : connections_) {
    if (c.user != user) continue;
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
  std::string host = "127.0.0.1";
  std::string port_text = spec;
  if (const size_t colon = spec.rfind(':'); colon != std::string::npos) {
    host = spec.substr(0, colon);
    port_text = spec.substr(colon + 1);
    if (host == "localhost" || host.empty()) host = "127.0.0.1";
  }
  int port = -1;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535) {
    error = "not a port: " + port_text;
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + host;
    return false;
  }
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int one = 1;
  if (!fd.Valid() || ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.Get(), SOMAXCONN) != 0) {
    error = spec + ": " + std::strerror(errno);
    return false;
  }
  socklen_t length = sizeof addr;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  listener_ = std::move(fd);
  spare_ = OpenSpare();
  return true;
}

void IoLoop::Accept() {
  while (true) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    base::UniqueFd fd(::accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) TurnAway();
      return;
    }
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    const std::string address = text;
    const auto from_there =
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const Connection& c) { return c.address == address; });
    if (max_per_address_ > 0 && from_there >= max_per_address_) {
      // One line, then closed: the places of the server are not for one address to take.
      const std::string refusal = "Sorry, " + std::to_string(max_per_address_) +
                                  " connections from your address are here already.\r\n";
      [[maybe_unused]] const ssize_t n =
          ::send(fd.Get(), refusal.data(), refusal.size(), MSG_NOSIGNAL);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_SNDBUF, &kSocketSendBuffer, sizeof kSocketSendBuffer);
    Connection c;
    if (tls_ && !(c.tls = tls_->Start(fd.Get()))) continue;  // no memory for its TLS
    c.read_fd = c.write_fd = fd.Get();
    c.socket = std::move(fd);
    // The address lets a guest whose line dropped come back to its game.
    c.address = address;
    c.user = server_.Connect(std::nullopt, address);
    connections_.push_back(std::move(c));
  }
}

bool IoLoop::Paused(const Connection& c) const {
  return c.broken || c.out.size() >= kOutputPause;
}

void IoLoop::TurnAway() {
  if (!turning_away_told_) {
    turning_away_told_ = true;
    std::fprintf(stderr,
                 "qsrv: out of file descriptors: new connections are turned away until some "
                 "close\n");
  }
  spare_.Reset();
  while (true) {
    base::UniqueFd fd(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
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
    server_.Receive(c.user, std::string_view(buffer, static_cast<size_t>(n)));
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
    if (c.broken) continue;
    c.out += server_.TakeOutput(c.user);
    Write(c);
  }
}

void IoLoop::CloseFinished() {
  bool closed = false;
  for (auto it = connections_.begin(); it != connections_.end();) {
    // One that has stopped sending may still read (a half-closed socket), and one that is
    // closing may still have its last lines to take: each is let go once what it was sent is
    // out, or as soon as the system takes no more of it.
    const bool finishing = it->eof || server_.Closing(it->user);
    const bool done =
        it->broken ||
        (finishing && (it->blocked || (it->out.empty() && !server_.HasWaitingLines(it->user))));
    if (!done) {
      ++it;
      continue;
    }
    server_.Disconnect(it->user);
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
  for (Connection& c : connections_) server_.Disconnect(c.user);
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
    const bool listening = listener_.Valid() && !accept_paused_;
    if (listening) fds.push_back({listener_.Get(), POLLIN, 0});
    const size_t first_connection = fds.size();
    // A socket is polled once for both ways, so that poll() never needs more entries than
    // there are descriptors (it refuses that).
    for (const Connection& c : connections_) {
      // More is read only once the last lines are carried out: meanwhile the user's bytes
      // wait in the system's buffer, and make no work.
      const bool reading = !c.eof && !server_.HasWaitingLines(c.user) && !Paused(c);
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
      return !Paused(c) && server_.HasLinesToRun(c.user);
    });
    const int timeout = more_waiting ? 0 : static_cast<int>(server_.MsUntilNextEvent());
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      std::fprintf(stderr, "qsrv: poll: %s\n", std::strerror(errno));
      return false;
    }
    if (fds[0].revents) wake_.Drain();
    if (listening && fds[1].revents) Accept();
    // Accept may have added connections after the polled ones; they are polled next time.
    for (size_t i = 0, at = first_connection; at < fds.size(); ++i) {
      Connection& c = connections_[i];
      short read_events = fds[at++].revents;
      if (c.tls) read_events = c.tls->Ready(read_events);
      if (c.tls && c.tls->Overdue()) c.broken = true;
      const short write_events = c.read_fd == c.write_fd ? read_events : fds[at++].revents;
      if (read_events & (POLLIN | POLLHUP | POLLERR)) Read(c);
      if (write_events & (POLLOUT | POLLERR)) Write(c);
    }
    // Lines held back while a user's output was high go on once it has taken some.
    for (Connection& c : connections_)
      if (!Paused(c) && server_.HasLinesToRun(c.user)) server_.Receive(c.user, {});
    server_.Tick();
    Collect();
    CloseFinished();
  }
  return true;
}

}  // namespace qsrv
