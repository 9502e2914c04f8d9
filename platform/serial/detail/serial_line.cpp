/*
 * Default reads and writes of an open line, retried when a signal interrupts them and reduced to
 * one result form.
 */
#include "platform/serial/detail/serial_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::serial {

namespace {

// EAGAIN is a line with nothing to move now; EOF and every other error end it.
IoResult Classify(ssize_t n, bool reading) {
  if (n > 0) return {static_cast<size_t>(n), false, {}};
  // Zero bytes read means end of file only if the pieces have room; a read into no space would
  // look like a closed line.
  if (n == 0) {
    if (reading) return {0, true, "closed by the far end"};
    return {};
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
  return {0, true, std::strerror(errno)};
}

}  // namespace

IoResult Line::Read(const iovec* pieces, int count) {
  ssize_t n;
  do n = ::readv(fd_.Get(), pieces, count);
  while (n < 0 && errno == EINTR);
  return Classify(n, true);
}

IoResult Line::Write(const iovec* pieces, int count) {
  ssize_t n;
  do {
    if (transport_ == Transport::kSocket) {
      msghdr message{};
      message.msg_iov = const_cast<iovec*>(pieces);
      message.msg_iovlen = count;
      // Unlike writev, sendmsg takes flags: a vanished peer then gives EPIPE, which Classify
      // reports as a failure.
      n = ::sendmsg(fd_.Get(), &message, MSG_NOSIGNAL);
    } else {
      n = ::writev(fd_.Get(), pieces, count);
    }
  } while (n < 0 && errno == EINTR);
  return Classify(n, false);
}

}  // namespace platform::serial
