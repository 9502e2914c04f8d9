/*
 * Hands a line to the configured port's all-or-nothing send and turns the outcome into words for
 * the user; an empty optional means the line was queued.
 */
#include "core/line_send.h"

#include "core/xj_config.h"
#include "platform/serial/serial.h"

std::optional<std::string> SendWhole(const char* bytes, int length) {
  switch (platform::lc_puts_whole(port, bytes, length)) {
    case platform::WholeSend::kQueued:
      return std::nullopt;
    case platform::WholeSend::kNoRoom:
      return "not sent: the server is not taking what is sent; try again";
    case platform::WholeSend::kTooLong:
      return "not sent: the line is too long for the line's buffer";
    case platform::WholeSend::kLineDown:
      return "not sent: the line to the server is down";
    case platform::WholeSend::kNotOpen:
      // Falls out to the last return, which also answers for a value outside the listed ones.
      break;
  }
  return "not sent: the line to the server is not open";
}
