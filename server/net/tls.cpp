/*
 * Loads a certificate and key into one OpenSSL context and starts from it a server-side session
 * for an accepted socket. Read and Send both run the handshake first and pass OpenSSL's failures
 * through Failure, which sets errno and notes the direction TLS waits for. Events turns those
 * notes into poll bits, and Ready turns reported bits back into the loop's read or write.
 * OpenSSL's error queue belongs to the thread, not the session, so a session's failure clears it
 * before another session's call can misread it.
 */
#include "server/net/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/tls.h"

namespace qsrv {
namespace {

short Bit(bool read) {
  return read ? POLLIN : POLLOUT;
}

}  // namespace

std::unique_ptr<TlsServer> TlsServer::Load(const std::string& cert_file,
                                           const std::string& key_file, std::string& error) {
  // Checked first so that the message gives the path with the system's own reason, such as a
  // missing file.
  for (const std::string* file : {&cert_file, &key_file}) {
    if (::access(file->c_str(), R_OK) != 0) {
      error = *file + ": " + std::strerror(errno);
      return nullptr;
    }
  }
  base::TlsContext made = base::MakeTlsContext(base::TlsRole::kServer, {}, error);
  if (!made) return nullptr;
  auto server = std::make_unique<TlsServer>(std::move(made));
  SSL_CTX* context = server->context_.get();
  // No session tickets (no one resumes a session), and an idle connection keeps no buffers.
  SSL_CTX_set_num_tickets(context, 0);
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_use_certificate_chain_file(context, cert_file.c_str()) != 1) {
    error = "no certificate in " + cert_file + ": " + base::TlsReason();
    return nullptr;
  }
  // The key is checked against the certificate as it is taken.
  if (SSL_CTX_use_PrivateKey_file(context, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (ERR_GET_REASON(ERR_peek_error()) == X509_R_KEY_VALUES_MISMATCH) {
      ERR_clear_error();
      error = "the key in " + key_file + " is not the one of the certificate in " + cert_file;
    } else {
      error = "no private key in " + key_file + ": " + base::TlsReason();
    }
    return nullptr;
  }
  return server;
}

std::unique_ptr<TlsSession> TlsServer::Start(int fd,
                                             std::chrono::milliseconds handshake_time) const {
  SSL* session = SSL_new(context_.get());
  if (session == nullptr) {
    ERR_clear_error();
    return nullptr;
  }
  auto owned = std::make_unique<TlsSession>(session, handshake_time);
  if (SSL_set_fd(session, fd) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  SSL_set_accept_state(session);
  return owned;
}

TlsSession::TlsSession(SSL* session, std::chrono::milliseconds handshake_time)
    : session_(session), deadline_(std::chrono::steady_clock::now() + handshake_time) {}

TlsSession::~TlsSession() {
  // close_notify, without waiting for the answer; the socket closes right after.
  if (handshaken_ && !broken_) (void)SSL_shutdown(session_.get());
  ERR_clear_error();
}

ssize_t TlsSession::Failure(int error, Wait& wait) {
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    wait = error == SSL_ERROR_WANT_READ ? Wait::kRead : Wait::kWrite;
    errno = EAGAIN;
    return -1;
  }
  broken_ = true;
  if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
    // A connection cut off without a close_notify can leave errno at 0, and a leftover EAGAIN
    // would read as "nothing yet"; ECONNRESET tells the caller that it is over.
    if (errno == 0 || errno == EAGAIN) errno = ECONNRESET;
  } else {
    errno = EPROTO;
  }
  ERR_clear_error();
  return -1;
}

bool TlsSession::FinishHandshake() {
  if (handshaken_) return true;
  if (broken_) {
    errno = EPROTO;
    return false;
  }
  // Cleared so that Failure sees only an errno set by this call, not one left from earlier.
  errno = 0;
  const int rc = SSL_do_handshake(session_.get());
  if (rc == 1) {
    handshaken_ = true;
    return true;
  }
  Failure(SSL_get_error(session_.get(), rc), handshake_waits_);
  return false;
}

ssize_t TlsSession::Read(char* buffer, size_t size) {
  if (!FinishHandshake()) return -1;
  if (broken_) {
    errno = EPROTO;
    return -1;
  }
  size_t n = 0;
  errno = 0;
  const int rc = SSL_read_ex(session_.get(), buffer, size, &n);
  if (rc == 1) {
    read_waits_ = Wait::kRead;
    return static_cast<ssize_t>(n);
  }
  const int error = SSL_get_error(session_.get(), rc);
  // The client's close_notify is an orderly end, reported as read() reports end of file; the
  // session is not marked broken, so Send may still be tried.
  if (error == SSL_ERROR_ZERO_RETURN) {
    ERR_clear_error();
    return 0;
  }
  return Failure(error, read_waits_);
}

ssize_t TlsSession::Send(const char* data, size_t size) {
  if (!FinishHandshake()) return -1;
  if (broken_) {
    errno = EPIPE;
    return -1;
  }
  size_t total = 0;
  // Reset first, since an earlier write may have waited for reading; Failure sets it again if this
  // one stalls.
  write_waits_ = Wait::kWrite;
  while (total < size) {
    size_t n = 0;
    errno = 0;
    const int rc = SSL_write_ex(session_.get(), data + total, size - total, &n);
    if (rc == 1) {
      total += n;
      continue;
    }
    const ssize_t failed = Failure(SSL_get_error(session_.get(), rc), write_waits_);
    // What went before the failure is out; a broken session says so at the next call.
    return total > 0 ? static_cast<ssize_t>(total) : failed;
  }
  return static_cast<ssize_t>(total);
}

// Directions can cross: when a read needs TLS to write first, a wanted POLLIN becomes POLLOUT.
// During the handshake `wanted` is ignored, since neither reads nor writes move until it ends.
short TlsSession::Events(short wanted) const {
  if (broken_) return wanted;
  if (!handshaken_) return Bit(handshake_waits_ == Wait::kRead);
  short events = 0;
  if (wanted & POLLIN) events |= Bit(read_waits_ == Wait::kRead);
  if (wanted & POLLOUT) events |= Bit(write_waits_ == Wait::kRead);
  return events;
}

// The reverse of Events: with read_waits_ at kWrite, a reported POLLOUT comes back as POLLIN, so
// that the loop reads. One bit yields both when both directions wait for it.
short TlsSession::Ready(short revents) const {
  auto ready = static_cast<short>(revents & (POLLERR | POLLHUP | POLLNVAL));
  // Passed on untranslated, so that the loop's next Read or Send meets the error.
  if (broken_) return revents;
  // The loop's reads run the handshake.
  if (!handshaken_)
    return (revents & (POLLIN | POLLOUT)) ? static_cast<short>(ready | POLLIN) : ready;
  if (revents & Bit(read_waits_ == Wait::kRead)) ready |= POLLIN;
  if (revents & Bit(write_waits_ == Wait::kRead)) ready |= POLLOUT;
  return ready;
}

bool TlsSession::Overdue() const {
  return !handshaken_ && std::chrono::steady_clock::now() > deadline_;
}

}  // namespace qsrv
