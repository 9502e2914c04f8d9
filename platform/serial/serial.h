// The serial communications kit: a line to the server with a receive ring of `rxsize` bytes and a
// transmit ring of `txsize` bytes, filled and drained from Poll (the PC did it in the UART
// interrupt).
//
// clang-format off
// What port N opens: the device /dev/ttyS{N-1}, unless SetLineSpec gave the port another line:
//   a device path      the device, at the configured speed (divisor 115200 / speed), parity,
//                      data bits, one stop bit, raw; flag 1 of comm_opn raises DTR and RTS;
//   tcp:HOST:PORT      a TCP connection;
//   tls:HOST:PORT      a TLS connection over TCP, opened only once the server's certificate is
//                      found good for HOST by the certificates SetTlsCaFile names, or else by the
//                      system's store;
//   ws://HOST:PORT/PATH, wss://...  a WebSocket, bytes in binary frames (the browser build only);
//   exec:COMMAND       COMMAND run through /bin/sh with a fresh pty in raw mode as its terminal
//                      (no echo, no CR/LF translation), the pty's other end being the line;
//   replay:FILE[@SPEED] the ttyrec recording FILE (RecordReceived makes one) played back at its
//                      recorded pace times SPEED (default 1; 0 as fast as the program takes it);
//                      what is sent is dropped; at its end the line stays quiet, and a recording
//                      cut off or damaged is played up to its last whole chunk and said so once.
// clang-format on
// A line that fails while open (end of file, an error, a hang-up: device gone, peer closed) keeps
// the program running: nothing more arrives, what is sent is refused, the failure is reported once
// (ReportLineFailure) and queued as a line notice for the screens (TakeLineNotice). When reconnect
// is on for the line (SetReconnect) it is opened again after 1, 2, 4 ... up to 30 s between tries,
// on the platform clock, until a try works or the port is closed; each try is one notice. The
// tries run inside Poll and never hold it up: the time of the next one is a due time that Poll's
// wait honours, and a TCP connection is made without waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Codes of the line-control register.
constexpr int kParityNone = 0, kParityOdd = 8, kParityEven = 24;
constexpr int kDataBits7 = 2, kDataBits8 = 3;
constexpr int kStopBits1 = 0;

// Opens `port` (1 to 4) and starts reception at once. Returns the port number, or -1 for a port
// outside 1 to 4 or already open, a parity, data-bits or stop-bits code other than the constants
// above, a ring size outside 1 to 65536, a modem-control flag other than 0 or 1, or a line that
// cannot be opened (LastOpenError says why). A device also refuses a speed whose divisor
// (115200 / speed) does not fit the UART (a speed of 0 or 1, or above 115200), and runs at
// 115200 / divisor exactly, whether or not termios has a constant for it (14400, 10473 ...); on a
// tcp:, tls: or exec: line the speed means nothing and is not checked.
int comm_opn(int port, unsigned speed, int parity, int databits, int stopbits, int rxsize,
             int txsize, int flag);
// Received bytes waiting; 0 for a port that is not open. A polling point: it runs Poll first.
int lc_icnt(int port);
// The oldest received byte (0-255), taken out of the ring; -1 when there is none.
int lc_get(int port);
// Up to `most` of the oldest received bytes, taken out of the ring into `bytes` at once, as that
// many lc_get calls would; returns how many (0 for a port that is not open or has none).
int TakeReceived(int port, char* bytes, int most);
// Queues those of the `length` bytes that fit in the transmit ring, drops the rest, and returns how
// many it queued: 0 while the line is down, -1 for a port that is not open. Poll sends them.
int lc_puts(int port, const char* bytes, int length);

// What lc_puts_whole did with a line.
enum class WholeSend {
  kQueued,    // all of it is queued; Poll sends it
  kNoRoom,    // the transmit ring has no room for all of it now (the far end is not reading):
              // nothing is queued; the same line can be tried again later
  kTooLong,   // longer than the whole transmit ring: it can never go as one
  kLineDown,  // the line has failed (LineDown): nothing is queued
  kNotOpen,   // no such port open, or bad arguments
};
// Queues all `length` bytes, or none of them: a typed line is never cut, and a later line never
// glued onto the part of one that did not fit. A caller that gets anything but kQueued still has
// the whole line and can keep it for the user.
WholeSend lc_puts_whole(int port, const char* bytes, int length);
// Bytes the transmit ring of `port` can take now; 0 for a port that is not open or a line down.
int TransmitRoom(int port);
// Closes the port after one last nonblocking try at sending what is queued, and restores a device's
// settings; flag 0 leaves DTR and RTS as they are (HUPCL cleared), any other flag drops them. An
// exec: command gets the hangup and, if it does not end, SIGTERM and SIGKILL; it is always reaped.
// Returns 0, or -1 when the port is not open.
int comm_close(int port, int flag);
// Replaces base address, interrupt mask and vector that a later comm_opn of port 3 or 4 uses; a
// zero argument keeps the value in force. Returns 0, or -1 for another port.
int _portchg(int port, unsigned base, unsigned char mask, unsigned char vector);

// The line that port `port` opens instead of its device (see above); an empty spec means the
// device. Takes effect at the next comm_opn; ignored for a port outside 1 to 4.
void SetLineSpec(int port, const std::string& spec);
// The line that port `port` opens: its spec, or its device; empty for a port outside 1 to 4.
std::string GetLineSpec(int port);
// The file of certificates (PEM) that a tls: line trusts, from the next comm_opn on; empty for
// the system's store.
void SetTlsCaFile(const std::string& path);
// Whether `spec` names a serial device (an empty spec: the port's own), the only kind of line that
// the configured speed, parity and data bits mean anything to.
bool IsDeviceLine(const std::string& spec);
// Whether `spec` is a line to a server over the network: tcp:, tls:, ws:// or wss://.
bool IsNetworkLine(const std::string& spec);
// Why the last comm_opn returned -1 (empty after one that succeeded).
std::string LastOpenError();

// Whether a failed line is opened again. kNetworkLines, the default: tcp:, tls: and WebSocket
// lines are, devices, exec: and replay: lines are not. kAlways: every line but a replay: one.
// kNever: none. Takes effect at the next failure.
enum class Reconnect { kNetworkLines, kAlways, kNever };
void SetReconnect(Reconnect policy);
// Whether a failure of the line `spec` would be followed by tries to open it again.
bool ReconnectsLine(const std::string& spec);

// Whether `port` is open but its line has failed and is not (yet) open again: what is sent is
// refused, and the screens should say so to a user who types or clicks.
bool LineDown(int port);

// What happened to a line, for the screens to show (terminal mode, the server pane).
enum class LineNoticeKind {
  kLost,      // the line failed
  kRetrying,  // a try at opening it again failed; another follows
  kRestored,  // a try worked: the line is open again and carries bytes both ways
};
struct LineNotice {
  int port = 0;
  LineNoticeKind kind = LineNoticeKind::kLost;
  // One line for the user, without a line end, e.g. "the line of port 1 (tcp:host:5000)
  // failed: closed by the far end; trying again in 1 s".
  std::string text;
  // kLost and kRetrying: why, as the OS or the line said it ("closed by the far end").
  std::string reason;
  // kLost and kRetrying: seconds until the next try; 0 when no try follows.
  int next_try_s = 0;
};
// The oldest notice not yet taken, if any; a polling point's loop takes them at its own pace. At
// most kMaxLineNotices wait (one more drops the oldest).
std::optional<LineNotice> TakeLineNotice();
// Whether a notice waits to be taken.
bool LineNoticeWaiting();
constexpr int kMaxLineNotices = 64;

// Records every byte that any port receives from now on in the ttyrec file `path` (created, or
// emptied): each read from the line one chunk with its arrival time, written to the file at once.
// False, with the reason in `why`, when the file cannot be created. A recording that later cannot
// be written (a full disk) is stopped and said so once on standard error; the line goes on.
bool RecordReceived(const std::string& path, std::string& why);
// Ends the recording, if there is one.
void StopRecording();

// What _portchg left in force for a port (the PC's resources have no effect on a Linux line); all
// zero for a port outside 1 to 4.
struct PortResources {
  unsigned base = 0;
  unsigned char mask = 0;
  unsigned char vector = 0;
};
PortResources GetPortResources(int port);

namespace serial {
// Part of Poll: moves bytes between the open lines and the rings. Reads only what fits in a receive
// ring, so nothing is lost and a burst of any size arrives whole and in order (the OS keeps the
// rest). Cheap enough for every polling point: while bytes wait in a ring it reads again only once
// a quarter of the ring is free and the OS had more, or a millisecond later, or at once
// `after_wait` (an idle wait in the OS just ended); a send the OS refused is retried a millisecond
// later. A line that fails is reported here, once. Returns whether anything arrived.
bool Pump(bool after_wait = false);
// Whether any open port has received bytes waiting.
bool AnyReceived();
// Appends to `read_fds` the descriptors that an idle wait should wake on when they become
// readable (open lines whose receive ring has room for a read), and returns how long the wait may
// last at most: until a refused send is due again, or the next try at opening a failed line
// (INT_MAX when nothing is due).
int AppendLineFdsToWaitOn(std::vector<int>& read_fds);
// Closes every open port with DTR and RTS dropped and the line's settings restored; runs at exit.
void CloseAll();
}  // namespace serial

}  // namespace platform
