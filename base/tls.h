// What both programs' TLS shares: owned OpenSSL contexts and sessions, OpenSSL's reason in words,
// and one context set up as both ends use it: TLS 1.2 or later, no renegotiation, a peer that just
// closes taken as a connection closed (as on plain TCP), writes that may be partial and whose
// buffer moves between tries. A client's context checks the server's certificate against a file of
// trusted ones or the system's store. The one library that links OpenSSL for both programs.
#pragma once

#include <openssl/bio.h>
#include <openssl/types.h>

#include <memory>
#include <string>

namespace base {

struct FreeTlsContext {
  void operator()(SSL_CTX* context) const;
};
struct FreeTlsSession {
  void operator()(SSL* session) const;
};
using TlsContext = std::unique_ptr<SSL_CTX, FreeTlsContext>;
using TlsSessionPtr = std::unique_ptr<SSL, FreeTlsSession>;

// The oldest error OpenSSL has queued, in its words; the queue is left empty.
std::string TlsReason();

enum class TlsRole { kClient, kServer };
// A context for that end, or nothing with the reason in `error`. A client's checks the server's
// certificate against `ca_file` (PEM), or the system's store when it is empty.
TlsContext MakeTlsContext(TlsRole role, const std::string& ca_file, std::string& error);

// OpenSSL's socket BIO writes with write(): a peer gone away would raise SIGPIPE. A new method,
// kept for the program's run, of the socket BIO's own but for its write, which uses
// send(MSG_NOSIGNAL) and so fails instead; null when OpenSSL has no memory for it.
BIO_METHOD* NewSocketMethodWithoutSignal(const char* name);
// Gives the session the socket `fd` (not closed with it) through a BIO of such a method.
// False when OpenSSL has no memory for it.
bool SetSocketWithoutSignal(SSL* session, int fd);

}  // namespace base
