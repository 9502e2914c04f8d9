// The serial communications kit: a line to the server with a receive ring of `rxsize` bytes and a
// transmit ring of `txsize` bytes, filled and drained from Poll (the PC did it in the UART
// interrupt).
//
// What port N opens: the device /dev/ttyS{N-1}, unless SetLineSpec gave the port another line:
//   a device path      the device, with the configured speed (divisor 115200 / speed), parity, data
//   bits,
//                      one stop bit, raw; flag 1 of comm_opn raises DTR and RTS;
//   tcp:HOST:PORT      a TCP connection;
//   exec:COMMAND       COMMAND run through /bin/sh with a fresh pty in raw mode as its terminal (no
//   echo,
//                      no CR/LF translation), the pty's other end being the line.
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

// Opens `port` (1 to 4). Returns the port number, or -1 for a port outside 1 to 4, a speed of 0, a
// code the line does not take, a ring that cannot be had, or a line that cannot be opened.
int comm_opn(int port, unsigned speed, int parity, int databits, int stopbits, int rxsize,
             int txsize, int flag);
// Received bytes waiting. A polling point.
int lc_icnt(int port);
// The oldest received byte (0-255), taken out of the ring; -1 when there is none.
int lc_get(int port);
// Queues the `length` bytes that fit in the transmit ring and returns how many it queued.
int lc_puts(int port, const char* bytes, int length);
// Closes the port; flag 0 leaves DTR and RTS as they are, 1 drops them. Returns 0, or -1 when not
// open.
int comm_close(int port, int flag);
// Replaces base address, interrupt mask and vector that a later comm_opn of port 3 or 4 uses; a
// zero argument keeps the value in force. Returns 0, or -1 for another port.
int _portchg(int port, unsigned base, unsigned char mask, unsigned char vector);

// The line that port `port` opens instead of its device (see above).
void SetLineSpec(int port, const std::string& spec);

// What _portchg left in force for a port (the PC's resources have no effect on a Linux line).
struct PortResources {
  unsigned base = 0;
  unsigned char mask = 0;
  unsigned char vector = 0;
};
PortResources GetPortResources(int port);

namespace serial {
// Part of Poll: moves bytes between the open lines and the rings. Reads only what fits in a receive
// ring, so nothing is lost. Returns whether anything arrived.
bool Pump();
// Whether any open port has received bytes waiting.
bool AnyReceived();
// Descriptors worth waiting on: open lines whose receive ring has room, and lines with bytes to
// send.
void CollectWaitFds(std::vector<int>& read_fds);
// Closes every open port with DTR and RTS dropped and the line's settings restored; runs at exit.
void CloseAll();
}  // namespace serial

}  // namespace platform
