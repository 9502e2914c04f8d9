/*
 * Turns the written name of an engine host into an open LineLink. ParseEngineHost splits the text
 * into its parts; ConnectEngineHost resolves and connects over TCP and, for a tls: host, does the
 * handshake on the same socket before wrapping it. The socket is non-blocking from the start, so
 * connecting and handshaking both wait in WaitFor, bounded by one deadline and one stop token. A
 * failure leaves a short reason in the caller's string and no link.
 */
#include "server/engine/engine_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/tls.h"

namespace qsrv {
namespace {

using Clock = LineLink::Clock;

// A plain TCP connection: the socket as it is.
class TcpLink final : public LineLink {
 public:
  explicit TcpLink(base::UniqueFd socket) : LineLink(std::move(socket)) {}
  ~TcpLink() override = default;
};

// The session knows the socket by its number while the base class owns it. Members go before the
// base, so the socket is still open when the destructor says goodbye and the session is freed.
class TlsLink final : public LineLink {
 public:
  TlsLink(base::UniqueFd socket, base::TlsSessionPtr session)
      : LineLink(std::move(socket)), session_(std::move(session)) {}
  // Says goodbye when TLS still can, without waiting for the answer.
  ~TlsLink() override {
    if (!broken_) (void)SSL_shutdown(session_.get());
    // OpenSSL's error queue belongs to the thread, not to the session: what stayed in it could be
    // taken for a failure of another link on this thread.
    ERR_clear_error();
  }

 private:
  Moved Send(const char* data, size_t size) override {
    size_t moved = 0;
    const int rc = SSL_write_ex(session_.get(), data, size, &moved);
    return Outcome(rc, moved);
  }
  Moved Receive(char* data, size_t size) override {
    size_t moved = 0;
    const int rc = SSL_read_ex(session_.get(), data, size, &moved);
    return Outcome(rc, moved);
  }
  // Bytes already decrypted no longer show on the socket, so a poll alone could wait although
  // input is there.
  bool HoldsInput() const override { return SSL_pending(session_.get()) > 0; }

  // Turns an OpenSSL result into the bytes moved or the event to wait for. The event need not
  // match the direction: a write may have to wait for POLLIN, as TLS can need something from the
  // other end first.
  Moved Outcome(int rc, size_t moved) {
    if (rc == 1) return {moved, 0};
    switch (SSL_get_error(session_.get(), rc)) {
      case SSL_ERROR_WANT_READ:
        return {0, POLLIN};
      case SSL_ERROR_WANT_WRITE:
        return {0, POLLOUT};
      // The other end closed TLS properly. The session is still usable, so broken_ stays false and
      // the destructor sends its own goodbye.
      case SSL_ERROR_ZERO_RETURN:
        return {};
      default:
        // After a fatal error TLS must not be used again, not even to say goodbye.
        broken_ = true;
        ERR_clear_error();
        return {};
    }
  }

  base::TlsSessionPtr session_;
  bool broken_ = false;
};

// The time for one poll, at most 20 ms, so that a stop is noticed soon however far off the
// deadline is. It is rounded up because a fraction cut to 0 would make the loop spin: 0.3 ms gives
// 1, 5 s gives 20, a passed deadline 0.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 20));
}

// Waits for the events on the socket until the deadline or the stop: whether they came.
bool WaitFor(int fd, short events, Clock::time_point deadline, std::stop_token stop,
             std::string& failure) {
  for (;;) {
    if (stop.stop_requested()) {
      failure = "was stopped";
      return false;
    }
    if (Clock::now() >= deadline) {
      failure = "did not answer in time";
      return false;
    }
    pollfd p{fd, events, 0};
    // A timeout and an interrupted poll both go round again to the two checks. Errors and hang-ups
    // count as events too; the caller's next call on the socket finds out which it was.
    if (::poll(&p, 1, MsLeft(deadline)) > 0) return true;
  }
}

// Tries the addresses in the resolver's order and returns the first that connects, still
// non-blocking. The deadline is for all of them together, so running out of time on one ends the
// attempt instead of moving on.
base::UniqueFd ConnectTcp(const EngineHost& host, Clock::time_point deadline, std::stop_token stop,
                          std::string& failure) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.host.c_str(), host.port.c_str(), &hints, &found); rc != 0) {
    failure = std::string("cannot be found (") + ::gai_strerror(rc) + ")";
    return {};
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  // Stands when no address gets as far as a connect, since a socket that cannot be made is passed
  // over without a reason.
  failure = "cannot be reached";
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    base::UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd.Valid()) continue;
    // A search is asked for in two short lines and answered in one: none may wait for the
    // other end's acknowledgement.
    const int on = 1;
    (void)::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd.Get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        failure = std::string("cannot be reached (") + std::strerror(errno) + ")";
        continue;
      }
      if (!WaitFor(fd.Get(), POLLOUT, deadline, stop, failure)) return {};
      // Writable only means that the connect has ended; SO_ERROR tells how, with 0 for success.
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) {
        failure = std::string("cannot be reached (") + std::strerror(error) + ")";
        continue;
      }
    }
    // An address tried earlier may have left its reason here.
    failure.clear();
    return fd;
  }
  return {};
}

bool IsAddress(const std::string& host) {
  unsigned char bytes[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// Without a context there is no session, which is reported as a failure to start. A host name is
// also sent to the server (SNI) so that it can pick its certificate; an address is not, since SNI
// carries names only. The socket moves into the link on success alone and is closed on the other
// paths.
std::unique_ptr<LineLink> StartTls(const EngineHost& host, base::UniqueFd fd, SSL_CTX* context,
                                   Clock::time_point deadline, std::stop_token stop,
                                   std::string& failure) {
  base::TlsSessionPtr session(context != nullptr ? SSL_new(context) : nullptr);
  if (!session || !base::SetSocketWithoutSignal(session.get(), fd.Get())) {
    failure = "cannot start TLS: " + base::TlsReason();
    return nullptr;
  }
  // The certificate must name the host as it was given: a name, or an address.
  const bool named =
      IsAddress(host.host)
          ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session.get()), host.host.c_str()) == 1
          : SSL_set_tlsext_host_name(session.get(), host.host.c_str()) == 1 &&
                SSL_set1_host(session.get(), host.host.c_str()) == 1;
  if (!named) {
    failure = "is not a host name TLS can check";
    ERR_clear_error();
    return nullptr;
  }
  for (;;) {
    const int rc = SSL_connect(session.get());
    if (rc == 1) return std::make_unique<TlsLink>(std::move(fd), std::move(session));
    const int error = SSL_get_error(session.get(), rc);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(fd.Get(), error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, stop,
                   failure))
        return nullptr;
      continue;
    }
    // A refused certificate also shows up as a failed handshake; the verify result tells the two
    // apart for the message.
    if (const long result = SSL_get_verify_result(session.get()); result != X509_V_OK) {
      failure = std::string("has a certificate that is not trusted (") +
                X509_verify_cert_error_string(result) + ")";
      ERR_clear_error();
    } else {
      failure = "TLS handshake failed: " + base::TlsReason();
    }
    return nullptr;
  }
}

}  // namespace

// Puts back the brackets that ParseEngineHost took off: host ::1 with port 9000 over TLS gives
// tls:[::1]:9000. The capacity is left out.
std::string EngineHost::Address() const {
  const bool v6 = host.find(':') != std::string::npos;
  return std::string(tls ? "tls:" : "tcp:") + (v6 ? "[" + host + "]" : host) + ":" + port;
}

bool NamesEngineHost(std::string_view text) {
  return text.starts_with("tcp:") || text.starts_with("tls:");
}

// Works from the back: tls:[::1]:9000/4 loses its prefix, then /4 becomes the capacity, the last
// colon parts [::1] from 9000, and the brackets come off to leave ::1.
std::optional<EngineHost> ParseEngineHost(std::string_view text) {
  if (!NamesEngineHost(text)) return std::nullopt;
  EngineHost host;
  host.tls = text.starts_with("tls:");
  text.remove_prefix(4);
  if (const size_t slash = text.rfind('/'); slash != std::string_view::npos) {
    const std::string_view count = text.substr(slash + 1);
    const auto [end, error] =
        std::from_chars(count.data(), count.data() + count.size(), host.capacity);
    // from_chars stops at the first character that is no digit, so the end is checked too: 4x is
    // refused, as are an empty count and one too large for an int.
    if (error != std::errc() || end != count.data() + count.size() || host.capacity < 1 ||
        host.capacity > kMostHostSearches)
      return std::nullopt;
    text = text.substr(0, slash);
  }
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view name = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (name.front() == '[') {
    if (name.size() < 3 || name.back() != ']') return std::nullopt;
    name = name.substr(1, name.size() - 2);
  } else if (name.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address goes in brackets
  }
  int number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number < 1 ||
      number > 65535)
    return std::nullopt;
  // Refuses spaces, control characters and bytes outside ASCII, whether char is signed or not, and
  // a slash or bracket left in the name, as in a/b:1/2.
  for (char c : name)
    if (c <= ' ' || c == '/' || c == '[' || c == ']' || c > '~') return std::nullopt;
  host.host = std::string(name);
  host.port = std::string(port);
  return host;
}

// The deadline spans the connect and the handshake, so a slow connect leaves less time for TLS. A
// null context matters only to a tls: host, for which StartTls reports it.
std::unique_ptr<LineLink> ConnectEngineHost(const EngineHost& host, SSL_CTX* tls,
                                            Clock::time_point deadline, std::stop_token stop,
                                            std::string& failure) {
  base::UniqueFd fd = ConnectTcp(host, deadline, stop, failure);
  if (!fd.Valid()) return nullptr;
  if (!host.tls) return std::make_unique<TcpLink>(std::move(fd));
  return StartTls(host, std::move(fd), tls, deadline, stop, failure);
}

}  // namespace qsrv
