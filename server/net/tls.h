// TLS for qsrv's TCP users: the certificate and key a listening qsrv proves itself with, and each
// connection's TLS session over its nonblocking socket. A session reads and writes as read() and
// send() do (the same results; errno EAGAIN while TLS waits on the other end), and says which
// poll() events move it on, so the I/O loop serves both kinds of connection alike.
#pragma once

#include <openssl/types.h>
#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "base/tls.h"

namespace qsrv {

// A handshake not finished by then ends the connection, by default: a client that never
// finishes one must not keep its place. A few seconds are plenty for a client on any network.
constexpr std::chrono::milliseconds kTlsHandshakeTime{3'000};

class TlsSession;

// The server's side of TLS: its certificate chain and private key.
class TlsServer {
 public:
  // Nothing, with the reason in `error`, when either file cannot be read or they do not make a
  // pair. `cert_file` holds the server's certificate first, then any intermediate ones (PEM).
  static std::unique_ptr<TlsServer> Load(const std::string& cert_file, const std::string& key_file,
                                         std::string& error);
  // A session on the socket `fd` just accepted, its handshake to end within `handshake_time`;
  // nothing when TLS has no memory for it.
  std::unique_ptr<TlsSession> Start(
      int fd, std::chrono::milliseconds handshake_time = kTlsHandshakeTime) const;

  // Load makes one, from a context it has set up.
  explicit TlsServer(base::TlsContext context) : context_(std::move(context)) {}

 private:
  base::TlsContext context_;
};

// One connection's TLS. The socket stays its owner's; the session only says goodbye on it when it
// goes, if TLS still can.
class TlsSession {
 public:
  // TlsServer::Start makes one, from a session set up for its socket.
  TlsSession(SSL* session, std::chrono::milliseconds handshake_time);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // As read(): bytes, 0 once the client has closed, or -1 with errno (EAGAIN: nothing yet; EPROTO:
  // the client does not speak TLS, or broke it). A `size` of a whole record (kRecordBytes) takes a
  // record's bytes at once, so none wait inside TLS where poll() cannot see them. Runs the
  // handshake first while it is not finished.
  ssize_t Read(char* buffer, size_t size);
  // As send(): bytes taken, or -1 with errno (EAGAIN: no room yet; EPIPE, EPROTO: the connection
  // is broken). A send that could not finish must be followed by one with the same bytes first
  // (more may follow them).
  ssize_t Send(const char* data, size_t size);

  // The poll() events to wait for, given those the loop wants for its reads (POLLIN) and its
  // writes (POLLOUT); during the handshake, what the handshake waits for.
  short Events(short wanted) const;
  // What `revents` means for the loop: POLLIN when its read can move on, POLLOUT when its write
  // can (errors and hang-ups are passed on).
  short Ready(short revents) const;
  // The handshake did not end within its time.
  bool Overdue() const;
  // The handshake is still under way: what is sent waits for it, not for room in the system.
  bool Handshaking() const { return !handshaken_ && !broken_; }

  // The most bytes one record carries.
  static constexpr size_t kRecordBytes = 16384;

 private:
  enum class Wait { kRead, kWrite };
  // False with errno set when the handshake has not ended (yet, or ever).
  bool FinishHandshake();
  // After a call that failed with SSL_get_error's `error`: records what TLS waits for in `wait`,
  // or that the session is broken, and returns -1 with errno set.
  ssize_t Failure(int error, Wait& wait);

  base::TlsSessionPtr session_;
  std::chrono::steady_clock::time_point deadline_;
  bool handshaken_ = false;
  bool broken_ = false;  // after a fatal error TLS must not be used again
  Wait handshake_waits_ = Wait::kRead;
  Wait read_waits_ = Wait::kRead;
  Wait write_waits_ = Wait::kWrite;
};

}  // namespace qsrv
