// The lines under the serial kit: one open line of any kind (a terminal device, a TCP connection, a
// command on a pty, a recording played back) behind nonblocking reads and writes, and how each kind
// is opened from its spec. Private to the kit; the tests reach the device settings and the
// modem-line seam through it.
#pragma once

#include <netdb.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/unique_fd.h"
#include "platform/serial/detail/name_lookup.h"

namespace platform::serial {

using base::UniqueFd;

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
  Line(base::UniqueFd fd, Transport transport) : fd_(std::move(fd)), transport_(transport) {}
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
  base::UniqueFd fd_;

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

// A host that never answers must not hang the start, nor keep a try going for ever: a connection
// to each address, and a TLS handshake, get this long.
constexpr auto kConnectTimeout = std::chrono::seconds(10);

// Each returns nothing when the line cannot be opened, with the reason in `why`.
std::unique_ptr<Line> OpenDevice(const std::string& path, const DeviceSettings& settings,
                                 std::string& why);
// `address` is HOST:PORT; HOST may be a bracketed IPv6 address. Waits for the name's lookup (up to
// 10 s) and the connection (up to 10 s an address).
std::unique_ptr<Line> OpenTcp(const std::string& address, std::string& why);

// HOST and PORT of "HOST:PORT" or "[HOST]:PORT", HOST without the brackets; false when either is
// missing, or when an unbracketed HOST holds a colon (an IPv6 address, whose own colons would make
// the port a guess).
bool SplitAddress(const std::string& address, std::string& host, std::string& port);
// Why `address` was refused by SplitAddress, for the reason after "KIND:ADDRESS: ".
std::string NotAnAddress(const std::string& address);

// A network line being opened without waiting for it.
class LineOpening {
 public:
  enum class State { kPending, kOpen, kFailed };
  virtual ~LineOpening() = default;
  // Waits up to `wait_ms` for the line: kOpen puts it in `line`, kFailed the reason in `why`.
  virtual State Check(int wait_ms, std::unique_ptr<Line>& line, std::string& why) = 0;
};

// A TCP connection being made without waiting for it: the name looked up on a thread of its own
// (NameLookup), given 10 s, then each of its addresses in turn, each given 10 s. A numeric address
// needs no lookup.
class TcpOpening final : public LineOpening {
 public:
  // Nothing, with the reason in `why`, when `address` is not HOST:PORT. `kind` begins every
  // reason: "KIND:ADDRESS: ...".
  static std::unique_ptr<TcpOpening> Start(const std::string& address, std::string& why,
                                           const std::string& kind = "tcp");
  TcpOpening(std::string address, std::string kind, std::unique_ptr<NameLookup> lookup);

  // In `why` when it fails: a name not found, or the reason of the last address.
  State Check(int wait_ms, std::unique_ptr<Line>& line, std::string& why) override;
  // As Check, with the connected socket in `socket` for a line of another kind over it.
  State CheckSocket(int wait_ms, base::UniqueFd& socket, std::string& why);

 private:
  // Takes the lookup's answer, waiting up to `wait_ms` for it: kOpen once the addresses are in
  // and the first connection is started, kFailed (the reason in `why`) for a name not found or
  // no answer in time.
  State TakeAddresses(int wait_ms, std::string& why);
  // Starts connecting to the next address that takes a socket; none left leaves fd_ invalid.
  void StartNext();

  std::string address_;
  std::string kind_;
  std::unique_ptr<NameLookup> lookup_;  // until the name's addresses are known
  AddressList found_{nullptr, ::freeaddrinfo};
  const addrinfo* next_ = nullptr;
  base::UniqueFd fd_;
  std::chrono::steady_clock::time_point deadline_{};
  int error_ = ECONNREFUSED;
};
// A TLS connection being made without waiting for it (line_tls.cpp): the TCP connection, then the
// handshake, which must end within kConnectTimeout. The line is open only once the server's
// certificate is found good for HOST, a name or an address as given, by the certificates in
// `ca_file` (PEM), or the system's when it is empty. Nothing, with the reason in `why`, for an
// address or a CA file that cannot be used.
std::unique_ptr<LineOpening> StartTls(const std::string& address, const std::string& ca_file,
                                      std::string& why);
// As StartTls, waiting for the line.
std::unique_ptr<Line> OpenTls(const std::string& address, const std::string& ca_file,
                              std::string& why);
std::unique_ptr<Line> OpenExec(const std::string& command, std::string& why);
// A WebSocket to `url` (ws://HOST:PORT/PATH or wss://...), its bytes both ways in binary frames,
// being opened without waiting for it; a socket that closes is a line that fails. Only the browser
// build has WebSockets (line_ws_browser.cpp): elsewhere nothing, with the reason in `why`.
std::unique_ptr<LineOpening> StartWebSocket(const std::string& url, std::string& why);
// As StartWebSocket, waiting for the line.
std::unique_ptr<Line> OpenWebSocket(const std::string& url, std::string& why);
// `what` is FILE or FILE@SPEED: the ttyrec recording FILE played back (line_replay.cpp).
std::unique_ptr<Line> OpenReplay(const std::string& what, std::string& why);

// How a device's DTR and RTS are raised and dropped (TIOCMBIS / TIOCMBIC). Replaceable because a
// pty, which the tests use as the device, has no modem lines; returns the one in force before.
using ModemLineControl = void (*)(int fd, bool raise);
ModemLineControl SetModemLineControl(ModemLineControl control);

}  // namespace platform::serial
