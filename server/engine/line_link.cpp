/*
 * Turns a byte stream into lines. WriteLine and ReadLine loop over the virtual Send and Receive,
 * polling for whatever event these ask for when nothing moves. Bytes past a line's end stay in
 * pending_ for the next ReadLine.
 */
#include "server/engine/line_link.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace qsrv {
namespace {

// How often a wait for a line looks at its stop token.
constexpr auto kStopPollInterval = std::chrono::milliseconds(20);
constexpr size_t kLongestLine = 64 * 1024;

}  // namespace

// The socket must be non-blocking, or send itself would wait past WriteLine's deadline.
LineLink::Moved LineLink::Send(const char* data, size_t size) {
  for (;;) {
    const ssize_t n = ::send(socket_.Get(), data, size, MSG_NOSIGNAL);
    if (n > 0) return {static_cast<size_t>(n), 0};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {0, POLLOUT};
    return {};
  }
}

LineLink::Moved LineLink::Receive(char* data, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(socket_.Get(), data, size, 0);
    if (n > 0) return {static_cast<size_t>(n), 0};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {0, POLLIN};
    // Zero from recv is the far end's orderly close, reported like an error.
    return {};
  }
}

bool LineLink::WriteLine(std::string_view text) {
  if (!socket_.Valid()) return false;
  std::string line(text);
  line += '\n';
  size_t sent = 0;
  // A far end that has stopped reading for a second is treated as gone.
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (sent < line.size()) {
    const Moved moved = Send(line.data() + sent, line.size() - sent);
    sent += moved.bytes;
    if (moved.bytes > 0) continue;
    // The deadline counts only when nothing moves, so a late write that still progresses goes on.
    if (moved.wait_for == 0 || Clock::now() >= deadline) return false;
    pollfd p{socket_.Get(), moved.wait_for, 0};
    ::poll(&p, 1, 10);
  }
  return true;
}

LineLink::ReadStatus LineLink::ReadLine(std::string& line, Clock::time_point deadline,
                                        std::stop_token stop) {
  short wait_for = POLLIN;
  for (;;) {
    // Lines already buffered come out first, even after the deadline, a stop or a close.
    if (const size_t end = pending_.find('\n'); end != std::string::npos) {
      line.assign(pending_, 0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return ReadStatus::kLine;
    }
    // A far end that never ends its line is not let fill the memory.
    if (pending_.size() > kLongestLine) {
      // The piece is returned as if it were a line, and its remainder follows as another. One read
      // past the limit leaves at most 65536 + 4096 bytes here.
      line = std::exchange(pending_, {});
      return ReadStatus::kLine;
    }
    if (!socket_.Valid()) return ReadStatus::kClosed;
    if (stop.stop_requested()) return ReadStatus::kStopped;
    // Bytes the transport holds have left the socket, so poll might never report them.
    if (!HoldsInput()) {
      const auto now = Clock::now();
      if (now >= deadline) return ReadStatus::kTimeout;
      const auto wait = std::min<Clock::duration>(deadline - now, kStopPollInterval);
      pollfd p{socket_.Get(), wait_for, 0};
      // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the deadline.
      const int ready = ::poll(
          &p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
      if (ready <= 0) continue;
    }
    char buffer[4096];
    const Moved moved = Receive(buffer, sizeof buffer);
    if (moved.bytes == 0 && moved.wait_for == 0) return ReadStatus::kClosed;
    pending_.append(buffer, moved.bytes);
    // TLS may need to write before it can read on, so the next poll waits for the event Receive
    // named.
    wait_for = moved.bytes > 0 ? POLLIN : moved.wait_for;
  }
}

}  // namespace qsrv
