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
//   exec:COMMAND       COMMAND run through /bin/sh with a fresh pty in raw mode as its terminal
//                      (no echo, no CR/LF translation), the pty's other end being the line;
//   replay:FILE[@SPEED] the ttyrec recording FILE (RecordReceived makes one) played back at its
//                      recorded pace times SPEED (default 1; 0 as fast as the program takes it);
//                      what is sent is dropped; at its end the line stays quiet, and a recording
//                      cut off or damaged is played up to its last whole chunk and said so once.
// clang-format on
// A line that fails while open (device gone, peer closed) keeps the program running: nothing more
// arrives, what is sent is dropped, and the failure is reported once (ReportLineFailure).
#pragma once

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
// Queues those of the `length` bytes that fit in the transmit ring, drops the rest, and returns how
// many it queued: 0 once the line has failed, -1 for a port that is not open. Poll sends them.
int lc_puts(int port, const char* bytes, int length);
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
// Why the last comm_opn returned -1 (empty after one that succeeded).
std::string LastOpenError();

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
// last at most: until a refused send is due again (INT_MAX when none is).
int AppendLineFdsToWaitOn(std::vector<int>& read_fds);
// Closes every open port with DTR and RTS dropped and the line's settings restored; runs at exit.
void CloseAll();
}  // namespace serial

}  // namespace platform
