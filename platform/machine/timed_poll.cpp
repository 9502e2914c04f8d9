#include "platform/machine/timed_poll.h"

#include <cerrno>
#include <chrono>

namespace platform {

int PollFor(pollfd* fds, size_t count, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int left_ms = timeout_ms;
  for (;;) {
    const int ready = ::poll(fds, nfds_t(count), left_ms);
    if (ready >= 0 || errno != EINTR) return ready;
    if (timeout_ms < 0) continue;
    // Rounded up, so that the wait never ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    left_ms = left.count() > 0 ? int(left.count()) : 0;
  }
}

}  // namespace platform
