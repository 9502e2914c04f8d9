// The tls: line's opening, made by the TLS module (detail/tls_module.h), which is loaded here.
#include <chrono>
#include <memory>
#include <string>

#include "platform/program/modules.h"
#include "platform/serial/detail/serial_line.h"
#include "platform/serial/detail/tls_module.h"

namespace platform::serial {

std::unique_ptr<LineOpening> StartTls(const std::string& address, const std::string& ca_file,
                                      std::string& why) {
  std::string problem;
  TlsStartEntry* start = ModuleFunction<TlsStartEntry>(kTlsModuleFile, kTlsStartEntry, problem);
  if (start == nullptr) {
    why = "tls:" + address + ": TLS needs " + problem;
    return nullptr;
  }
  // The module's entry point gives up ownership through a raw pointer, taken over here; it is null
  // when the address or the TLS context is refused, with why already filled in.
  return std::unique_ptr<LineOpening>(start(address, ca_file, why));
}

std::unique_ptr<Line> OpenTls(const std::string& address, const std::string& ca_file,
                              std::string& why) {
  std::unique_ptr<LineOpening> opening = StartTls(address, ca_file, why);
  if (!opening) return nullptr;
  std::unique_ptr<Line> line;
  const int wait_ms =
      int(std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout).count());
  // Pending does not end the opening: the handshake gets its own kConnectTimeout once the socket
  // is connected, and when that runs out during a wait, the next Check is what refuses with a
  // reason. A failed Check leaves line null, so the return below serves both outcomes.
  while (opening->Check(wait_ms, line, why) == LineOpening::State::kPending) {
  }
  return line;
}

}  // namespace platform::serial
