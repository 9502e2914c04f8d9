/*
 * Builds OpenSSL contexts for either end and attaches sockets to sessions. MakeTlsContext applies
 * the settings both roles share, then adds certificate checking for a client.
 * SetSocketWithoutSignal wraps a descriptor in a BIO whose write is SendWithoutSignal, with the
 * other operations borrowed from OpenSSL's socket BIO. Failures in building a context are worded
 * by TlsReason, which also empties the error queue.
 */
#include "base/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base {

void FreeTlsContext::operator()(SSL_CTX* context) const {
  SSL_CTX_free(context);
}

void FreeTlsSession::operator()(SSL* session) const {
  SSL_free(session);
}

namespace {

int SendWithoutSignal(BIO* bio, const char* data, int length) {
  const int fd = static_cast<int>(BIO_get_fd(bio, nullptr));
  ssize_t n;
  do n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  // OpenSSL reads these flags to tell a full socket from a failed one. Stale ones are cleared
  // first, and only a would-block error sets the write retry again.
  BIO_clear_retry_flags(bio);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

}  // namespace

BIO_METHOD* NewSocketMethodWithoutSignal(const char* name) {
  const BIO_METHOD* socket = BIO_s_socket();
  BIO_METHOD* m =
      BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, name);
  if (m == nullptr) return m;
  BIO_meth_set_write(m, SendWithoutSignal);
  BIO_meth_set_read(m, BIO_meth_get_read(socket));
  BIO_meth_set_puts(m, BIO_meth_get_puts(socket));
  BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(socket));
  BIO_meth_set_create(m, BIO_meth_get_create(socket));
  BIO_meth_set_destroy(m, BIO_meth_get_destroy(socket));
  return m;
}

bool SetSocketWithoutSignal(SSL* session, int fd) {
  // Made once, on the first call, and shared by later sessions; if that fails, the null stays and
  // later calls return false too.
  static BIO_METHOD* const method = NewSocketMethodWithoutSignal("socket without SIGPIPE");
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr) return false;
  BIO_set_fd(bio, fd, BIO_NOCLOSE);
  // One BIO serves both directions, and the session takes over its single reference, so SSL_free
  // releases it.
  SSL_set_bio(session, bio, bio);
  return true;
}

std::string TlsReason() {
  const unsigned long code = ERR_peek_error();
  ERR_clear_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  return reason != nullptr ? reason : "unknown TLS error";
}

TlsContext MakeTlsContext(TlsRole role, const std::string& ca_file, std::string& error) {
  TlsContext context(
      SSL_CTX_new(role == TlsRole::kServer ? TLS_server_method() : TLS_client_method()));
  if (!context) {
    error = "cannot start TLS: " + TlsReason();
    return nullptr;
  }
  SSL_CTX* ctx = context.get();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Nothing after the handshake needs a read to finish a write: no renegotiation. A peer that
  // just closes (killed, or a network that cut it off) is a connection closed, as on TCP; nothing
  // here relies on the end of the stream being signed.
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A server leaves before peer verification is switched on, so it asks clients for no
  // certificate.
  if (role == TlsRole::kServer) return context;

  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (ca_file.empty()) {
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
      error = "cannot read the system's certificates: " + TlsReason();
      return nullptr;
    }
    return context;
  }
  // Tried first so that a missing or unreadable file is reported in the system's words, leaving
  // the message below for files whose contents do not load.
  if (::access(ca_file.c_str(), R_OK) != 0) {
    error = ca_file + ": " + std::strerror(errno);
    return nullptr;
  }
  if (SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr) != 1) {
    error = "no certificates in " + ca_file + ": " + TlsReason();
    return nullptr;
  }
  return context;
}

}  // namespace base
