// The lines under the serial kit: one open line of any kind (a terminal device, a TCP connection, a
// command on a pty, a recording played back) behind nonblocking reads and writes, and how each kind
// is opened from its spec. Private to the kit; the tests reach the device settings and the
// modem-line seam through it.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>
#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform::serial {

// An owned file descriptor, closed exactly once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~UniqueFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// What one read or write did: how many bytes it moved, or why the line is dead.
struct IoResult {
  size_t bytes = 0;
  bool failed = false;
  std::string why;
};

// One open line. Destroying it closes it the way the program's end does: DTR and RTS dropped, the
// device's settings restored, a child process ended and reaped.
class Line {
 public:
  // A socket is written with send(MSG_NOSIGNAL): a peer gone away must fail the line, not raise
  // SIGPIPE.
  enum class Transport { kFile, kSocket };
  Line(UniqueFd fd, Transport transport) : fd_(std::move(fd)), transport_(transport) {}
  virtual ~Line() = default;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  int Fd() const { return fd_.Get(); }
  // Nonblocking; nothing waiting is zero bytes, not a failure. EOF and errors fail the line. A line
  // that is not a descriptor's bytes (a recording played back) has its own.
  virtual IoResult Read(const iovec* pieces, int count);
  virtual IoResult Write(const iovec* pieces, int count);
  // comm_close with flag 0: closes without touching DTR and RTS, so the modem keeps the call.
  virtual void CloseKeepingModemLines() {}
  // The line has failed for good because of `why`: lets go of what can be let go of now (a dead
  // child is reaped) and returns what to tell the user.
  virtual std::string Failed(const std::string& why) { return why; }
  // Received bytes held inside the line, ready to read without the descriptor becoming readable
  // (a TLS record taken from the socket only in part): a wait must not start while there are.
  virtual bool HasBufferedInput() const { return false; }

 protected:
  UniqueFd fd_;

 private:
  Transport transport_;
};

// The device settings that comm_opn's codes stand for.
struct DeviceSettings {
  unsigned speed = 9600;     // bit/s as asked for; only a device checks it (UartRate)
  tcflag_t char_size = CS8;  // CS7 or CS8
  tcflag_t parity = 0;       // 0, PARENB, or PARENB | PARODD
  bool raise_modem_lines = false;
};

// The rate in bit/s, rounded, that the UART runs at for `speed`: 115200 / divisor, the divisor
// being 115200 / speed. Nothing when that divisor does not fit the UART's 16-bit latch (1 to
// 65535): a speed of 0 or 1, or one above 115200.
std::optional<unsigned> UartRate(unsigned speed);
// The termios constant of exactly `bits_per_second`, when termios has one.
std::optional<speed_t> StandardSpeed(unsigned bits_per_second);

// What comm_opn's speed, codes and modem-control flag ask for; nothing, with the reason in `why`,
// for a code or flag no line takes. The speed is not checked here: it means nothing on a tcp: or
// exec: line, and OpenDevice refuses one the UART cannot run at.
std::optional<DeviceSettings> SettingsFor(unsigned speed, int parity, int databits, int stopbits,
                                          int flag, std::string& why);

// The device's settings while the kit has it: `original` made raw, with `settings` applied; the
// speed only when termios has a constant for the UART's rate (OpenDevice sets any other exactly,
// SetExactSpeed). A pty keeps only some of them (it is always eight bits without parity), so tests
// check the rest here.
termios DeviceTermios(const termios& original, const DeviceSettings& settings);

// Opening happens before anything is drawn; a host that never answers, at connecting or at the
// TLS handshake, must not hang the start.
constexpr int kConnectTimeoutMs = 10000;

// Each returns nothing when the line cannot be opened, with the reason in `why`.
std::unique_ptr<Line> OpenDevice(const std::string& path, const DeviceSettings& settings,
                                 std::string& why);
// `address` is HOST:PORT; HOST may be a bracketed IPv6 address.
std::unique_ptr<Line> OpenTcp(const std::string& address, std::string& why);
// The nonblocking socket connected to `address` (as OpenTcp's), with HOST in `host`; invalid, with
// the reason beginning "KIND:ADDRESS: " in `why`, when no connection could be made.
UniqueFd ConnectTcp(const std::string& kind, const std::string& address, std::string& host,
                    std::string& why);
// A TLS connection to `address` (as OpenTcp's), its certificate and host name checked against
// `ca_file`'s certificates, or the system's when it is empty (line_tls.cpp).
std::unique_ptr<Line> OpenTls(const std::string& address, const std::string& ca_file,
                              std::string& why);
std::unique_ptr<Line> OpenExec(const std::string& command, std::string& why);
// `what` is FILE or FILE@SPEED: the ttyrec recording FILE played back (line_replay.cpp).
std::unique_ptr<Line> OpenReplay(const std::string& what, std::string& why);

// How a device's DTR and RTS are raised and dropped (TIOCMBIS / TIOCMBIC). Replaceable because a
// pty, which the tests use as the device, has no modem lines; returns the one in force before.
using ModemLineControl = void (*)(int fd, bool raise);
ModemLineControl SetModemLineControl(ModemLineControl control);

}  // namespace platform::serial
