/*
 * Moves bytes between descriptors and the Server in one poll loop. Each round waits for input,
 * room to write, a wake-up or the server's next event, and hands what was read to the Server. Then
 * Tick, Collect and CloseFinished run in that order, so that answers to this round's input are
 * sent before finished connections are dropped. Reading and writing only mark a connection as eof
 * or broken; CloseFinished alone removes it, which keeps indexes into connections_ steady during a
 * round.
 */
#include "server/io_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace qsrv {
namespace {

// A user who reads nothing while this much piles up is dropped.
constexpr size_t kMaxPendingOutput = 1 << 20;

// Writes all of it to a blocking descriptor; false when the other end is gone.
bool WriteAll(int fd, std::string_view data) {
  // A write may take only part of the data: of 10 bytes with 4 taken, the view shrinks to the last
  // 6 and the loop goes on. A signal in between is no failure.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// Both ends are non-blocking: Notify must not wait on a full pipe, and Drain relies on read
// failing once the pipe is empty.
WakePipe::WakePipe() {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    read_ = Fd(fds[0]);
    write_ = Fd(fds[1]);
  }
}

// One byte makes the read end readable, which ends the poll in Run. Several calls before a Drain
// may merge into one wake-up.
void WakePipe::Notify() {
  const char byte = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = ::write(write_.Get(), &byte, 1);
}

// Empties the pipe, 64 bytes at a time; a byte left behind would make the next poll return at
// once.
void WakePipe::Drain() {
  char buffer[64];
  while (::read(read_.Get(), buffer, sizeof buffer) > 0) {
  }
}

IoLoop::IoLoop(Server& server, WakePipe& wake) : server_(server), wake_(wake) {}

// Descriptors 0 and 1 are used without being put in c.socket, unlike an accepted connection's.
// stdio_mode_ makes Run end once this user has left.
void IoLoop::AddStdio(std::optional<std::string> name) {
  Connection c;
  c.read_fd = 0;
  c.write_fd = 1;
  c.stdio = true;
  c.user = server_.Connect(std::move(name));
  connections_.push_back(std::move(c));
  stdio_mode_ = true;
}

bool IoLoop::Listen(const std::string& spec, std::string& error) {
  std::string host = "127.0.0.1";
  std::string port_text = spec;
  // Splits at the last colon. "5000", ":5000" and "localhost:5000" all mean port 5000 on
  // 127.0.0.1.
  if (const size_t colon = spec.rfind(':'); colon != std::string::npos) {
    host = spec.substr(0, colon);
    port_text = spec.substr(colon + 1);
    if (host == "localhost" || host.empty()) host = "127.0.0.1";
  }
  int port = -1;
  const auto [end, ec] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end must be reached too, or "80x" would pass as 80. Port 0 is allowed and lets the system
  // choose one.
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
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int one = 1;
  // SO_REUSEADDR must be set before bind, so that a restarted server can take its port while old
  // connections linger. The chain stops at the first failure, whose errno the message reports.
  if (!fd.Valid() || ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd.Get(), 16) != 0) {
    error = spec + ": " + std::strerror(errno);
    return false;
  }
  // Asks for the address really bound, as after port 0 only the system knows the number.
  socklen_t length = sizeof addr;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &length);
  port_ = ntohs(addr.sin_port);
  listener_ = std::move(fd);
  return true;
}

void IoLoop::Accept() {
  // Takes every waiting connection; the listener is non-blocking, so accept4 fails when none is
  // left.
  while (true) {
    Fd fd(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.Valid()) return;
    // Lines are short, and without this the system may hold them back to join them with later
    // ones.
    const int one = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Connection c;
    // One descriptor serves both directions; its number is copied before the move below hands
    // ownership to c.socket.
    c.read_fd = c.write_fd = fd.Get();
    c.socket = std::move(fd);
    c.user = server_.Connect();
    connections_.push_back(std::move(c));
  }
}

void IoLoop::Read(Connection& c) {
  char buffer[4096];
  ssize_t n;
  do {
    n = ::read(c.read_fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    server_.Receive(c.user, std::string_view(buffer, static_cast<size_t>(n)));
  } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    // End of input, or an error other than having nothing to read yet. CloseFinished acts on the
    // mark.
    c.eof = true;
  }
}

void IoLoop::Write(Connection& c) {
  if (c.out.empty()) return;
  // Standard output is written whole, waiting if need be, so nothing is left for a later round.
  if (c.stdio) {
    if (!WriteAll(c.write_fd, c.out)) c.broken = true;
    c.out.clear();
    return;
  }
  // MSG_NOSIGNAL turns a vanished peer into an error here instead of a SIGPIPE that would end the
  // process. What send did not take stays in c.out for the next POLLOUT.
  const ssize_t n = ::send(c.write_fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
  if (n > 0) {
    c.out.erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    c.broken = true;
  }
  if (c.out.size() > kMaxPendingOutput) c.broken = true;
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
    // A connection the server is closing stays until its last lines are out; one at eof or broken
    // goes at once.
    const bool done = it->eof || it->broken || (server_.Closing(it->user) && it->out.empty());
    if (!done) {
      ++it;
      continue;
    }
    server_.Disconnect(it->user);
    if (it->stdio) stdio_done_ = true;
    it = connections_.erase(it);
    closed = true;
  }
  // Leaving can end a game: its opponent and observers are told.
  if (closed) Collect();
}

void IoLoop::Run() {
  // Sends what connecting produced before the first wait, which might otherwise be long.
  Collect();
  while (!(stdio_mode_ && stdio_done_)) {
    std::vector<pollfd> fds;
    // The wake pipe is at 0, the listener, if any, at 1, then two entries for each connection.
    // With a listener, connection 3 has its read entry at 2 + 6 = 8 and its write entry at 9.
    fds.push_back({wake_.ReadFd(), POLLIN, 0});
    if (listener_.Valid()) fds.push_back({listener_.Get(), POLLIN, 0});
    const size_t first_connection = fds.size();
    for (const Connection& c : connections_) {
      fds.push_back({c.read_fd, static_cast<short>(c.eof ? 0 : POLLIN), 0});
      // POLLOUT is asked for only with output pending; an idle socket is nearly always writable
      // and would keep the loop spinning.
      fds.push_back({c.write_fd, static_cast<short>(c.out.empty() ? 0 : POLLOUT), 0});
    }
    const int timeout = static_cast<int>(server_.MsUntilNextEvent());
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    if (fds[0].revents) wake_.Drain();
    if (listener_.Valid() && fds[1].revents) Accept();
    // Accept may have added connections after the polled ones; they are polled next time.
    for (size_t i = 0; i * 2 + first_connection < fds.size(); ++i) {
      Connection& c = connections_[i];
      // A hang-up or error goes to Read as well, where the failing or empty read sets eof.
      if (fds[first_connection + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)) Read(c);
      if (fds[first_connection + 2 * i + 1].revents & POLLOUT) Write(c);
    }
    server_.Tick();
    Collect();
    CloseFinished();
  }
}

}  // namespace qsrv
