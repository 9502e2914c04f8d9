// poll() for a set time whatever signals arrive: a signal (SIGCHLD from an exec: line's command,
// a quit request) cuts the OS's wait short, and waiting the whole time again would stretch every
// wait the signal lands in. Used wherever the platform waits in the OS.
#pragma once

#include <poll.h>

#include <cstddef>

namespace platform {

// poll() on `count` descriptors for at most `timeout_ms` in all (a negative timeout waits as long
// as it takes); when a signal interrupts it, waits again only for the time left. Returns what
// poll() returned last: the number of descriptors ready, 0 when the time ran out, -1 with errno set
// for a failure other than EINTR.
int PollFor(pollfd* fds, size_t count, int timeout_ms);

}  // namespace platform
