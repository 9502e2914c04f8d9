/*
 * Reads and sets a terminal's speed as a plain number, through a read-modify-write of the kernel's
 * settings.
 */
#include "platform/serial/detail/line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform::serial {

namespace {

int Ioctl(int fd, unsigned long request, termios2* settings) {
  int result;
  do result = ::ioctl(fd, request, settings);
  while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

int SetExactSpeed(int fd, unsigned bits_per_second) {
  termios2 settings{};
  if (Ioctl(fd, TCGETS2, &settings) != 0) return errno;
  // The input speed has its own code, IBSHIFT bits higher. Both old codes must be cleared, or
  // their bits would mix with BOTHER, which makes the kernel use the numeric fields below.
  settings.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ospeed = bits_per_second;
  settings.c_ispeed = bits_per_second;
  if (Ioctl(fd, TCSETS2, &settings) != 0) return errno;
  return 0;
}

std::optional<unsigned> ExactSpeed(int fd) {
  termios2 settings{};
  if (Ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
  return settings.c_ospeed;
}

}  // namespace platform::serial
