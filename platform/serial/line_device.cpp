// A terminal device as the line: the UART's settings expressed in termios, kept and restored.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/serial/detail/line_speed.h"
#include "platform/serial/detail/serial_line.h"
#include "platform/serial/serial.h"

namespace platform::serial {

namespace {

constexpr unsigned kUartClock = 115200;
constexpr unsigned kMaxDivisor = 65535;

struct Rate {
  unsigned bits_per_second;
  speed_t code;
};
constexpr Rate kRates[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                           {150, B150},      {200, B200},     {300, B300},     {600, B600},
                           {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                           {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                           {115200, B115200}};

// A line-control code and the termios flags it stands for.
struct CodeFlags {
  int code;
  tcflag_t flags;
};
constexpr CodeFlags kParities[] = {
    {kParityNone, 0}, {kParityOdd, PARENB | PARODD}, {kParityEven, PARENB}};
constexpr CodeFlags kCharSizes[] = {{kDataBits7, CS7}, {kDataBits8, CS8}};

std::optional<tcflag_t> FlagsFor(std::span<const CodeFlags> table, int code) {
  for (const CodeFlags& entry : table) {
    if (entry.code == code) return entry.flags;
  }
  return std::nullopt;
}

void IoctlModemLines(int fd, bool raise) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  // A line without modem lines (a pty, some adapters) refuses; there is nothing to raise then.
  (void)::ioctl(fd, raise ? TIOCMBIS : TIOCMBIC, &bits);
}

ModemLineControl modem_line_control = IoctlModemLines;

// A signal arriving while the settings are written interrupts tcsetattr; a restore must not be
// lost to one, or the device stays raw after the program.
int SetTermios(int fd, const termios& settings) {
  int result;
  do result = ::tcsetattr(fd, TCSANOW, &settings);
  while (result != 0 && errno == EINTR);
  return result;
}

// The device's settings as they were before the kit had it. termios alone cannot give back a
// speed that has no constant, so the exact speed is kept beside them.
struct Original {
  termios settings;
  std::optional<unsigned> speed;
};

Original Keep(int fd, const termios& settings) {
  return {settings, ExactSpeed(fd)};
}

void Restore(int fd, const Original& original, tcflag_t clear_flags = 0) {
  termios settings = original.settings;
  settings.c_cflag &= ~clear_flags;
  (void)SetTermios(fd, settings);
  if (original.speed && ExactSpeed(fd) != original.speed) (void)SetExactSpeed(fd, *original.speed);
}

class DeviceLine : public Line {
 public:
  DeviceLine(base::UniqueFd fd, const Original& original)
      : Line(std::move(fd), Transport::kFile), original_(original) {}
  ~DeviceLine() override {
    if (!fd_.Valid()) return;
    modem_line_control(fd_.Get(), false);
    Restore(fd_.Get(), original_);
  }
  void CloseKeepingModemLines() override {
    // Without HUPCL the last close of the device leaves DTR where it is.
    Restore(fd_.Get(), original_, HUPCL);
    fd_.Reset();
  }

 private:
  Original original_;
};

}  // namespace

termios DeviceTermios(const termios& original, const DeviceSettings& settings) {
  termios t = original;
  cfmakeraw(&t);
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  t.c_cflag |= settings.char_size | settings.parity | CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  const std::optional<unsigned> rate = UartRate(settings.speed);
  if (const std::optional<speed_t> code = rate ? StandardSpeed(*rate) : std::nullopt) {
    cfsetispeed(&t, *code);
    cfsetospeed(&t, *code);
  }
  return t;
}

std::optional<unsigned> UartRate(unsigned speed) {
  if (speed == 0 || speed > kUartClock) return std::nullopt;
  const unsigned divisor = kUartClock / speed;
  if (divisor > kMaxDivisor) return std::nullopt;
  return (kUartClock + divisor / 2) / divisor;
}

std::optional<speed_t> StandardSpeed(unsigned bits_per_second) {
  for (const Rate& r : kRates) {
    if (r.bits_per_second == bits_per_second) return r.code;
  }
  return std::nullopt;
}

std::optional<DeviceSettings> SettingsFor(unsigned speed, int parity, int databits, int stopbits,
                                          int flag, std::string& why) {
  DeviceSettings settings;
  settings.speed = speed;
  const std::optional<tcflag_t> parity_flags = FlagsFor(kParities, parity);
  if (!parity_flags) {
    why = "unknown parity code " + std::to_string(parity);
    return std::nullopt;
  }
  settings.parity = *parity_flags;
  const std::optional<tcflag_t> size_flags = FlagsFor(kCharSizes, databits);
  if (!size_flags) {
    why = "unknown data-bits code " + std::to_string(databits);
    return std::nullopt;
  }
  settings.char_size = *size_flags;
  if (stopbits != kStopBits1) {
    why = "unknown stop-bits code " + std::to_string(stopbits);
    return std::nullopt;
  }
  if (flag != 0 && flag != 1) {
    why = "unknown modem-control flag " + std::to_string(flag);
    return std::nullopt;
  }
  settings.raise_modem_lines = flag == 1;
  return settings;
}

ModemLineControl SetModemLineControl(ModemLineControl control) {
  return std::exchange(modem_line_control, control ? control : IoctlModemLines);
}

std::unique_ptr<Line> OpenDevice(const std::string& path, const DeviceSettings& settings,
                                 std::string& why) {
  const std::optional<unsigned> rate = UartRate(settings.speed);
  if (!rate) {
    why = "no line speed for " + std::to_string(settings.speed) +
          " bit/s (the UART's divisor, 115200 / speed, must be 1 to 65535)";
    return nullptr;
  }
  base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    why = path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios original;
  if (::tcgetattr(fd.Get(), &original) != 0) {
    why = path + ": not a terminal device";
    return nullptr;
  }
  const Original kept = Keep(fd.Get(), original);
  // Not read back to compare: a pty, and some adapters, keep only part of the settings and work.
  const termios wanted = DeviceTermios(original, settings);
  if (SetTermios(fd.Get(), wanted) != 0) {
    why = path + ": the device does not take these line settings: " + std::strerror(errno);
    Restore(fd.Get(), kept);
    return nullptr;
  }
  if (!StandardSpeed(*rate)) {
    if (const int error = SetExactSpeed(fd.Get(), *rate); error != 0) {
      why = path + ": the device does not take " + std::to_string(*rate) +
            " bit/s: " + std::strerror(error);
      Restore(fd.Get(), kept);
      return nullptr;
    }
  }
  auto line = std::make_unique<DeviceLine>(std::move(fd), kept);
  if (settings.raise_modem_lines) modem_line_control(line->Fd(), true);
  return line;
}

}  // namespace platform::serial
