// A terminal device's exact line speed, for the rates a UART runs at that termios has no constant
// for (14400, 28800, 10473 ...): Linux's termios2 with BOTHER, through ioctl. Apart from the rest
// of the kit because the kernel's termios header and the C library's cannot meet in one file.
#pragma once

#include <optional>

namespace platform::serial {

// Sets `fd`'s output and input speed to `bits_per_second`, every other setting left as it is.
// Returns 0, or the errno of the refusal.
int SetExactSpeed(int fd, unsigned bits_per_second);
// The output speed `fd` runs at, in bit/s; nothing when the device does not say.
std::optional<unsigned> ExactSpeed(int fd);

}  // namespace platform::serial
