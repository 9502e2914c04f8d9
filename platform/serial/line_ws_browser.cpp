// A WebSocket as the line, in the browser build: the page's WebSocket (XjWeb, web_host.js) in
// binary frames. Its bytes wait in the page until the kit reads them; a socket that closes, or
// never opens, is a line that fails.
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/serial/detail/serial_line.h"

EM_JS(int, xj_open_socket, (const char* url), { return XjWeb.OpenSocket(UTF8ToString(url)); });
EM_JS(int, xj_socket_state, (int id), { return XjWeb.SocketState(id); });
EM_JS(int, xj_socket_pending, (int id), { return XjWeb.SocketPending(id); });
EM_JS(int, xj_read_socket, (int id, void* to, int size),
      { return XjWeb.ReadSocket(id, to, size); });
EM_JS(int, xj_send_socket, (int id, const void* from, int size),
      { return XjWeb.SendSocket(id, from, size); });
EM_JS(void, xj_close_socket, (int id), { XjWeb.CloseSocket(id); });
EM_JS(void, xj_socket_why, (int id, char* text, int size),
      { stringToUTF8(XjWeb.SocketWhy(id), text, size); });
EM_JS(void, xj_pause, (int ms),
      { Asyncify.handleSleep(function(wakeUp) { XjWeb.Sleep(ms, wakeUp); }); });

namespace platform::serial {

namespace {

constexpr int kSocketOpen = 1, kSocketFailed = 2;
constexpr int64_t kSettleCheckMs = 50;

std::string Why(int id) {
  char text[200];
  xj_socket_why(id, text, int{sizeof text});
  return text;
}

class WebSocketLine final : public Line {
 public:
  explicit WebSocketLine(int id) : Line(base::UniqueFd(), Transport::kSocket), id_(id) {}
  ~WebSocketLine() override { xj_close_socket(id_); }

  IoResult Read(const iovec* pieces, int count) override {
    IoResult result;
    for (int i = 0; i < count; ++i) {
      const int n = xj_read_socket(id_, pieces[i].iov_base, int(pieces[i].iov_len));
      if (n < 0) {
        if (result.bytes > 0) return result;
        return {0, true, Why(id_)};
      }
      result.bytes += size_t(n);
      if (size_t(n) < pieces[i].iov_len) break;
    }
    return result;
  }
  IoResult Write(const iovec* pieces, int count) override {
    IoResult result;
    for (int i = 0; i < count; ++i) {
      if (pieces[i].iov_len == 0) continue;
      if (xj_send_socket(id_, pieces[i].iov_base, int(pieces[i].iov_len)) < 0)
        return {0, true, Why(id_)};
      result.bytes += pieces[i].iov_len;
    }
    return result;
  }
  bool HasBufferedInput() const override { return xj_socket_pending(id_) > 0; }

 private:
  int id_;
};

class WebSocketOpening final : public LineOpening {
 public:
  WebSocketOpening(std::string url, int id) : url_(std::move(url)), id_(id) {}
  ~WebSocketOpening() override {
    if (id_ >= 0) xj_close_socket(id_);
  }

  State Check(int wait_ms, std::unique_ptr<Line>& line, std::string& why) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      const int state = xj_socket_state(id_);
      if (state == kSocketOpen) {
        line = std::make_unique<WebSocketLine>(id_);
        id_ = -1;
        return State::kOpen;
      }
      if (state == kSocketFailed) {
        why = url_ + ": " + Why(id_);
        return State::kFailed;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return State::kPending;
      // The socket's opening, closing or first bytes end the pause; a socket open and quiet is
      // looked at again soon, as it counts as open after a moment.
      xj_pause(int(std::min<int64_t>(left.count(), kSettleCheckMs)));
    }
  }

 private:
  std::string url_;
  int id_;
};

}  // namespace

std::unique_ptr<LineOpening> StartWebSocket(const std::string& url, std::string& why) {
  (void)why;  // a bad address fails the opening, with the browser's reason
  return std::make_unique<WebSocketOpening>(url, xj_open_socket(url.c_str()));
}

std::unique_ptr<Line> OpenWebSocket(const std::string& url, std::string& why) {
  std::unique_ptr<LineOpening> opening = StartWebSocket(url, why);
  std::unique_ptr<Line> line;
  const int wait_ms =
      int(std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout).count());
  switch (opening->Check(wait_ms, line, why)) {
    case LineOpening::State::kOpen:
      return line;
    case LineOpening::State::kPending:
      why = url + ": no connection within " + std::to_string(wait_ms / 1000) + " s";
      return nullptr;
    case LineOpening::State::kFailed:
      return nullptr;
  }
  return nullptr;
}

}  // namespace platform::serial
