// A WebSocket line outside the browser: there is none, and the reason says where there is.
#include "platform/serial/detail/serial_line.h"

namespace platform::serial {

std::unique_ptr<LineOpening> StartWebSocket(const std::string& url, std::string& why) {
  why = url +
        ": a WebSocket line is opened only by the browser build (xjclient.html); here use "
        "tcp:HOST:PORT";
  return nullptr;
}

std::unique_ptr<Line> OpenWebSocket(const std::string& url, std::string& why) {
  StartWebSocket(url, why);
  return nullptr;
}

}  // namespace platform::serial
