// An engine host: a UCI engine served over the network ("qsrv --uci" behind a socket, say),
// named tcp:HOST:PORT or tls:HOST:PORT with the searches it may run at once after a slash, and
// the connection to it, which carries the UCI dialogue as a child's socket pair does. Over TLS
// the host's certificate is checked against the trusted ones and against HOST (a name or an
// address), as the client's tls: line checks its server's.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "server/engine/line_link.h"

namespace qsrv {

// The most searches one host may be given at once.
constexpr int kMostHostSearches = 256;

struct EngineHost {
  bool tls = false;
  std::string host;  // a name, or an address (IPv6 without its brackets)
  std::string port;
  int capacity = 1;  // searches at once
  // "tcp:HOST:PORT" as it is shown in messages.
  std::string Address() const;
};

// Whether the text names an engine host rather than a command: it starts with tcp: or tls:.
bool NamesEngineHost(std::string_view text);
// "tcp:HOST:PORT[/N]" or "tls:HOST:PORT[/N]" (an IPv6 HOST in brackets; N from 1 to
// kMostHostSearches, 1 when absent); nullopt for anything else.
std::optional<EngineHost> ParseEngineHost(std::string_view text);

// Connects to the host, over TLS with `tls` (a client context) when the host asks for it; null,
// with the reason in failure, when no connection is made by the deadline.
std::unique_ptr<LineLink> ConnectEngineHost(const EngineHost& host, SSL_CTX* tls,
                                            LineLink::Clock::time_point deadline,
                                            std::stop_token stop, std::string& failure);

}  // namespace qsrv
