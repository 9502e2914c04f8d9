// A TLS connection as the line, for a server reached over a network that others can see. The
// handshake, with the server's certificate and host name checked, is part of opening, so a server
// that cannot be trusted is refused with the reason; after it the bytes move nonblocking as on a
// TCP line, TLS's own waits (for the far end's next record, for room to send) being "nothing now".
// It is the TLS module (detail/tls_module.h), loaded with OpenSSL by a run's first tls: line.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/tls.h"
#include "platform/machine/timed_poll.h"
#include "platform/serial/detail/serial_line.h"
#include "platform/serial/detail/tls_module.h"

namespace platform::serial {

namespace {

using ContextPtr = base::TlsContext;
using SessionPtr = base::TlsSessionPtr;

constexpr char kClosed[] = "closed by the far end";

// The most of the server's first bytes kept, to say what a server that is no TLS server said.
constexpr size_t kFirstBytesKept = 256;

// Reads as the socket BIO does, keeping the first bytes in the string the BIO's data points to,
// while it points to one (during the handshake).
int ReceiveKeepingFirstBytes(BIO* bio, char* data, int length) {
  const int n = BIO_meth_get_read(BIO_s_socket())(bio, data, length);
  if (auto* first = static_cast<std::string*>(BIO_get_data(bio)); first != nullptr && n > 0)
    first->append(data, std::min(static_cast<size_t>(n), kFirstBytesKept - first->size()));
  return n;
}

// A socket BIO that never raises SIGPIPE and notes the server's first bytes.
const BIO_METHOD* SocketWithoutSignal() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = base::NewSocketMethodWithoutSignal("socket without SIGPIPE");
    if (m != nullptr) BIO_meth_set_read(m, ReceiveKeepingFirstBytes);
    return m;
  }();
  return method;
}

bool IsAddress(const std::string& host) {
  unsigned char bytes[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// What a failed certificate check means for the user.
std::string VerifyFailure(long result, const std::string& host) {
  if (result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH)
    return "the server's certificate is not for " + host;
  return std::string("the server's certificate is not trusted: ") +
         X509_verify_cert_error_string(result);
}

class TlsLine final : public Line {
 public:
  TlsLine(base::UniqueFd fd, ContextPtr context, SessionPtr session)
      : Line(std::move(fd), Transport::kSocket),
        context_(std::move(context)),
        session_(std::move(session)) {}
  // Says goodbye when TLS still can, without waiting for the answer.
  ~TlsLine() override {
    if (!broken_) (void)SSL_shutdown(session_.get());
    ERR_clear_error();
  }

  IoResult Read(const iovec* pieces, int count) override {
    return Move(pieces, count, [this](void* at, size_t length, size_t* moved) {
      return SSL_read_ex(session_.get(), at, length, moved);
    });
  }
  IoResult Write(const iovec* pieces, int count) override {
    // A send TLS could not finish is finished by the next with the same bytes first, which the
    // ring still holds where they were (a longer run of them is allowed: partial writes).
    return Move(pieces, count, [this](void* at, size_t length, size_t* moved) {
      return SSL_write_ex(session_.get(), at, length, moved);
    });
  }
  bool HasBufferedInput() const override { return SSL_pending(session_.get()) > 0; }

 private:
  // Moves through the pieces until TLS must wait; a failure after some bytes moved is given with
  // the next call, so the bytes are not lost with it.
  template <typename Step>
  IoResult Move(const iovec* pieces, int count, Step step) {
    if (failure_.failed) return failure_;
    IoResult result;
    for (int i = 0; i < count; ++i) {
      auto* base = static_cast<char*>(pieces[i].iov_base);
      for (size_t done = 0; done < pieces[i].iov_len;) {
        size_t moved = 0;
        errno = 0;  // a failure of the system's shows in it, and only a fresh one
        const int rc = step(base + done, pieces[i].iov_len - done, &moved);
        if (rc == 1) {
          done += moved;
          result.bytes += moved;
          continue;
        }
        failure_ = Failure(rc);
        if (result.bytes == 0) return failure_;
        return result;
      }
    }
    return result;
  }

  IoResult Failure(int rc) {
    const int error = SSL_get_error(session_.get(), rc);
    const int saved_errno = errno;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return {};
    if (error == SSL_ERROR_ZERO_RETURN) return {0, true, kClosed};
    broken_ = true;
    if (error == SSL_ERROR_SYSCALL) {
      ERR_clear_error();
      return {0, true, saved_errno != 0 ? std::strerror(saved_errno) : kClosed};
    }
    return {0, true, "TLS: " + base::TlsReason()};
  }

  ContextPtr context_;
  SessionPtr session_;
  IoResult failure_;
  // After a fatal error TLS must not be used again, not even to say goodbye.
  bool broken_ = false;
};

// The first line of `first` when it is plain text: what a server that does not speak TLS (or that
// refuses the connection in plain words) sent; empty for anything else, a TLS record included.
std::string PlainText(const std::string& first) {
  std::string line = first.substr(0, first.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.empty()) return {};
  for (unsigned char c : line)
    if (c < 0x20 || c > 0x7e) return {};
  return line;
}

// Why a handshake that SSL_connect ended with `error` failed; `first` holds the server's first
// bytes.
std::string HandshakeFailure(SSL* session, int error, const std::string& host,
                             const std::string& first) {
  if (const long result = SSL_get_verify_result(session); result != X509_V_OK) {
    ERR_clear_error();
    return VerifyFailure(result, host);
  }
  // A close of the far end's without TLS's goodbye, which the settings take for one with it.
  if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
    if (error == SSL_ERROR_SYSCALL && errno != 0) return std::strerror(errno);
    return std::string(kClosed) + " during the TLS handshake";
  }
  if (std::string said = PlainText(first); !said.empty()) {
    ERR_clear_error();
    return "the server answered in plain text, not TLS: " + said;
  }
  return "TLS handshake failed: " + base::TlsReason();
}

class TlsOpening final : public LineOpening {
 public:
  TlsOpening(std::string address, std::string host, std::unique_ptr<TcpOpening> tcp,
             ContextPtr context)
      : address_(std::move(address)),
        host_(std::move(host)),
        tcp_(std::move(tcp)),
        context_(std::move(context)) {}

  State Check(int wait_ms, std::unique_ptr<Line>& line, std::string& why) override {
    if (tcp_) {
      const State state = tcp_->CheckSocket(wait_ms, fd_, why);
      if (state != State::kOpen) return state;
      tcp_.reset();
      if (std::string problem = StartSession(); !problem.empty()) return Refuse(problem, why);
    }
    while (true) {
      errno = 0;
      const int rc = SSL_connect(session_.get());
      if (rc == 1) {
        BIO_set_data(SSL_get_rbio(session_.get()), nullptr);
        line = std::make_unique<TlsLine>(std::move(fd_), std::move(context_), std::move(session_));
        return State::kOpen;
      }
      const int error = SSL_get_error(session_.get(), rc);
      if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
        TakeRestOfFirstBytes();
        return Refuse(HandshakeFailure(session_.get(), error, host_, first_bytes_), why);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline_ - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        return Refuse("no TLS handshake within " +
                          std::to_string(std::chrono::seconds(kConnectTimeout).count()) +
                          " seconds",
                      why);
      }
      pollfd waited{fd_.Get(), static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT),
                    0};
      if (PollFor(&waited, 1, static_cast<int>(std::min<long long>(wait_ms, left))) == 0)
        return State::kPending;
    }
  }

 private:
  State Refuse(const std::string& reason, std::string& why) {
    ERR_clear_error();
    why = "tls:" + address_ + ": " + reason;
    return State::kFailed;
  }

  // TLS reads no further than a record's head that makes no sense to it; the rest of what the
  // server sent, when it came with it, completes the words of a server that speaks no TLS.
  void TakeRestOfFirstBytes() {
    if (first_bytes_.empty() || first_bytes_.size() >= kFirstBytesKept) return;
    char rest[kFirstBytesKept];
    const ssize_t n = ::recv(fd_.Get(), rest, kFirstBytesKept - first_bytes_.size(), MSG_DONTWAIT);
    if (n > 0) first_bytes_.append(rest, static_cast<size_t>(n));
  }

  // TLS over the connected socket, to check that the certificate names the host as it was given:
  // a name, or an address. Empty, or why it cannot be.
  std::string StartSession() {
    deadline_ = std::chrono::steady_clock::now() + kConnectTimeout;
    session_.reset(SSL_new(context_.get()));
    BIO* bio = SocketWithoutSignal() ? BIO_new(SocketWithoutSignal()) : nullptr;
    if (!session_ || bio == nullptr) {
      BIO_free(bio);
      return "cannot start TLS: " + base::TlsReason();
    }
    BIO_set_fd(bio, fd_.Get(), BIO_NOCLOSE);
    BIO_set_data(bio, &first_bytes_);
    SSL_set_bio(session_.get(), bio, bio);
    bool named;
    if (IsAddress(host_)) {
      named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session_.get()), host_.c_str()) == 1;
    } else {
      named = SSL_set_tlsext_host_name(session_.get(), host_.c_str()) == 1 &&
              SSL_set1_host(session_.get(), host_.c_str()) == 1;
    }
    if (!named) return "not a host name TLS can check: " + host_;
    return {};
  }

  std::string address_, host_;
  std::unique_ptr<TcpOpening> tcp_;  // until the connection is made
  base::UniqueFd fd_;
  ContextPtr context_;
  std::string first_bytes_;  // what the server sent first; outlives the session, which notes it
  SessionPtr session_;
  std::chrono::steady_clock::time_point deadline_{};
};

// The opening StartTls (serial_line.h) hands out, once the program has loaded this module.
LineOpening* StartTlsOpening(const std::string& address, const std::string& ca_file,
                             std::string& why) {
  std::string host, port;
  if (!SplitAddress(address, host, port)) {
    why = "tls:" + address + ": " + NotAnAddress(address);
    return nullptr;
  }
  auto refuse = [&](const std::string& reason) {
    ERR_clear_error();
    why = "tls:" + address + ": " + reason;
    return nullptr;
  };
  std::string problem;
  ContextPtr context = base::MakeTlsContext(base::TlsRole::kClient, ca_file, problem);
  if (!context) return refuse(problem);
  std::unique_ptr<TcpOpening> tcp = TcpOpening::Start(address, why, "tls");
  if (!tcp) return nullptr;
  return std::make_unique<TlsOpening>(address, host, std::move(tcp), std::move(context)).release();
}

}  // namespace

}  // namespace platform::serial

extern "C" platform::serial::LineOpening* xj_tls_start(const std::string& address,
                                                       const std::string& ca_file,
                                                       std::string& why) {
  return platform::serial::StartTlsOpening(address, ca_file, why);
}
// The loader finds the entry point by this name and calls it with this type.
static_assert(std::is_same_v<decltype(xj_tls_start), platform::serial::TlsStartEntry>);
