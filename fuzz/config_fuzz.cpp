// libFuzzer target: any bytes as "xj.cfg". The reader either accepts the settings, which must then
// be the serial kit's codes, or rejects them with one of its messages.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/xj_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const config::Outcome out =
      config::ReadSettings(std::string(reinterpret_cast<const char*>(data), size));
  if (out.error.empty()) {
    const bool port_ok = out.port >= 1 && out.port <= 4;
    const bool parity_ok = out.parity == 0 || out.parity == 8 || out.parity == 24;
    const bool databits_ok = out.databits == 2 || out.databits == 3;
    if (!port_ok || !parity_ok || !databits_ok || out.speed == 0) std::abort();
    if (out.port_change != (out.port >= 3)) std::abort();
  } else if (out.error.rfind("Error: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
