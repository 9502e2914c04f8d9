// The lines that a browser cannot open, in the browser build: a command on a pty, TLS over a socket
// of our own (a wss:// line is the browser's TLS), a recording from a file, and a device's exact
// speed (a browser has no devices anyway).
#include <cerrno>

#include "platform/serial/detail/line_speed.h"
#include "platform/serial/detail/serial_line.h"

namespace platform::serial {

int SetExactSpeed(int, unsigned) {
  return ENOSYS;
}

std::optional<unsigned> ExactSpeed(int) {
  return std::nullopt;
}

std::unique_ptr<Line> OpenReplay(const std::string& what, std::string& why) {
  why = "replay:" + what + ": a browser plays no recordings; use a ws:// line";
  return nullptr;
}

std::unique_ptr<Line> OpenExec(const std::string& command, std::string& why) {
  why = "exec:" + command + ": a browser runs no command; use a ws:// line";
  return nullptr;
}

std::unique_ptr<LineOpening> StartTls(const std::string& address, const std::string&,
                                      std::string& why) {
  why = "tls:" + address + ": the browser build opens TLS lines as wss://HOST:PORT/";
  return nullptr;
}

std::unique_ptr<Line> OpenTls(const std::string& address, const std::string& ca_file,
                              std::string& why) {
  StartTls(address, ca_file, why);
  return nullptr;
}

}  // namespace platform::serial
