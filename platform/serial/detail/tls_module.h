// TLS lines as a module of their own, xjclient-tls.so (line_tls.cpp with OpenSSL): a program loads
// it, and OpenSSL with it, at its first tls: line, so that a run without one maps none of it. Its
// entry point, found by name, does what StartTls (serial_line.h) says; the caller owns the opening.
#pragma once

#include <string>

namespace platform::serial {

class LineOpening;

inline constexpr char kTlsModuleFile[] = "xjclient-tls.so";

using TlsStartEntry = LineOpening*(const std::string& address, const std::string& ca_file,
                                   std::string& why);
inline constexpr char kTlsStartEntry[] = "xj_tls_start";

}  // namespace platform::serial
