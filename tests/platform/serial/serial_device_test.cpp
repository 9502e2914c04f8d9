// The serial kit on a terminal device (a pty standing for the serial port): settings, modem lines,
// both rings, a device that goes away, and the arguments it refuses.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/serial/detail/line_speed.h"
#include "tests/platform/serial/serial_test_support.h"

namespace platform::serial_test {
namespace {

// Drives the serial kit's calls on the slave end of a pty while the test plays the far end on the
// master, so real bytes and settings pass through the kernel. A typical test opens kPort on the
// pty's path, moves bytes with lc_puts, lc_icnt and lc_get, and closes with comm_close or
// CloseAll. The pair keeps a slave descriptor of its own, through which settings are read before,
// during and after the kit's use of the device. What happens at process exit is tested in a forked
// child. The rate and port-resource tests work on values alone and need no device.
struct TermiosCase {
  unsigned speed;
  int parity;
  int databits;
  speed_t want_speed;
  tcflag_t want_size;
  // Compared under PARENB | PARODD, so 0 means that both bits must be clear. Even parity is PARENB
  // alone; odd needs both.
  tcflag_t want_parity;
};
const TermiosCase kTermiosCases[] = {
    {9600, kParityNone, kDataBits8, B9600, CS8, 0},
    {2400, kParityEven, kDataBits7, B2400, CS7, PARENB},
    {38400, kParityOdd, kDataBits8, B38400, CS8, PARENB | PARODD},
    {115200, kParityNone, kDataBits7, B115200, CS7, 0},
    {110, kParityEven, kDataBits8, B110, CS8, PARENB},
};

// Checks what must hold whatever the row: the speed both ways, one stop bit, no flow control, and
// no line editing, echo, signals or translation, so that any byte value passes unchanged. Size and
// parity are left out so that this can also check what a pty reports back.
void ExpectRawLine(const termios& t, const TermiosCase& c) {
  EXPECT_EQ(cfgetospeed(&t), c.want_speed);
  EXPECT_EQ(cfgetispeed(&t), c.want_speed);
  EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS | HUPCL), 0u);
  // CREAD turns the receiver on; CLOCAL makes the driver ignore carrier, so a line without it
  // still works.
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

// A pty is always eight bits without parity, so those two are checked on the settings the kit
// hands the device.
TEST(SerialSettingsTest, TheCodesBecomeTermiosSettings) {
  PtyPair pty;
  termios original;
  ASSERT_EQ(::tcgetattr(pty.slave.Get(), &original), 0);
  for (const TermiosCase& c : kTermiosCases) {
    SCOPED_TRACE(c.speed);
    std::string why;
    const auto settings = serial::SettingsFor(c.speed, c.parity, c.databits, kStopBits1, 1, why);
    ASSERT_TRUE(settings) << why;
    // Each row starts from the same original settings, so nothing carries over from the row
    // before.
    const termios t = serial::DeviceTermios(original, *settings);
    EXPECT_EQ(t.c_cflag & CSIZE, c.want_size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.want_parity);
    ExpectRawLine(t, c);
  }
}

TEST_F(SerialTest, DeviceRunsRawWithTheConfiguredSpeedAndGetsItsOwnBackAtClose) {
  for (const TermiosCase& c : kTermiosCases) {
    SCOPED_TRACE(c.speed);
    PtyPair pty;
    termios before;
    ASSERT_EQ(::tcgetattr(pty.slave.Get(), &before), 0);
    ASSERT_EQ(Open(pty.path, c.speed, c.parity, c.databits), kPort) << LastOpenError();
    termios t;
    ASSERT_EQ(::tcgetattr(pty.slave.Get(), &t), 0);
    ExpectRawLine(t, c);

    ASSERT_EQ(comm_close(kPort, 0), 0);
    termios after;
    ASSERT_EQ(::tcgetattr(pty.slave.Get(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // HUPCL stays clear even if the device had it: with it set, the kernel would drop the modem
    // lines at the last close, and a close with flag 0 has to leave them up.
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~HUPCL);
  }
}

// A pty has no modem lines, so the seam records what the kit asks of them.
std::vector<std::string>* modem_events = nullptr;
// Writes through modem_events, which must point at a live vector whenever a port is opened or
// closed with this hook in place.
void RecordModemLines(int, bool raise) {
  modem_events->push_back(raise ? "raise" : "drop");
}

TEST_F(SerialTest, ModemLinesFollowTheFlags) {
  enum class End { kClose0, kClose1, kCloseAll };
  struct Case {
    int open_flag;
    End end;
    std::vector<std::string> want;
  };
  // Opening raises the lines only with flag 1, and comm_close drops them only with flag 1.
  // CloseAll drops them without being asked.
  const Case cases[] = {
      {1, End::kClose0, {"raise"}},
      {1, End::kClose1, {"raise", "drop"}},
      {0, End::kClose0, {}},
      {1, End::kCloseAll, {"raise", "drop"}},
  };
  const auto previous = serial::SetModemLineControl(RecordModemLines);
  for (const Case& c : cases) {
    std::vector<std::string> events;
    // The vector lives for one row, and the port is opened and closed within that row, so the hook
    // has no call left to make once the vector is gone.
    modem_events = &events;
    PtyPair pty;
    ASSERT_EQ(Open(pty.path, 9600, kParityNone, kDataBits8, c.open_flag), kPort);
    if (c.end == End::kCloseAll) {
      serial::CloseAll();
    } else {
      EXPECT_EQ(comm_close(kPort, c.end == End::kClose1 ? 1 : 0), 0);
    }
    EXPECT_EQ(events, c.want) << "case " << (&c - cases);
  }
  serial::SetModemLineControl(previous);
  modem_events = nullptr;
}

// The child's end of a pipe. After a fork the child has its own copy of memory, so events recorded
// in a vector there would not be seen by the parent.
int exit_report_fd = -1;
void ReportModemLines(int, bool raise) {
  (void)!::write(exit_report_fd, raise ? "R" : "D", 1);
}

TEST_F(SerialTest, AnExitWithThePortOpenDropsTheModemLinesAndRestoresTheDevice) {
  PtyPair pty;
  termios before;
  ASSERT_EQ(::tcgetattr(pty.slave.Get(), &before), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  base::UniqueFd report_read(report[0]), report_write(report[1]);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    exit_report_fd = report_write.Get();
    serial::SetModemLineControl(ReportModemLines);
    // _exit skips the exit handlers, and 10 tells a failed open from the 1 expected below.
    if (Open(pty.path) != kPort) ::_exit(10);
    // std::exit runs exit handlers and static destructors but not those of the locals here, so
    // dropping the lines and restoring the device must come from the kit's own work at exit.
    std::exit(1);  // the way a fatal error ends the program
  }
  // With this copy of the write end still open, reading an empty pipe would wait forever instead
  // of returning 0.
  report_write.Reset();
  int status = 0;
  // The child has ended before the read, so both letters are already in the pipe and one read
  // takes them together.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  char got[8] = {};
  EXPECT_EQ(::read(report_read.Get(), got, sizeof got), 2);
  EXPECT_STREQ(got, "RD");
  termios after;
  ASSERT_EQ(::tcgetattr(pty.slave.Get(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // The whole control word must come back here, HUPCL included, unlike after comm_close with flag
  // 0.
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// A pattern without a short period, so a lost or repeated stretch of any length shows.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  for (uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    // The step above wraps modulo 2^32. The top byte is used because the low bits of such a
    // generator repeat soon, the lowest byte every 256 steps.
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

TEST_F(SerialTest, AMegabyteBurstArrivesWholeAndInOrder) {
  PtyPair pty;
  ASSERT_EQ(Open(pty.path, 115200), kPort);
  const std::vector<uint8_t> sent = Pattern(1 << 20, 7);
  // The kernel buffers far less than a megabyte, so the writes block until the kit reads; on the
  // test's own thread they would never finish.
  std::thread far_end([&] {
    size_t done = 0;
    while (done < sent.size()) {
      const ssize_t n = ::write(pty.master.Get(), sent.data() + done, sent.size() - done);
      if (n <= 0) return;
      done += n;
    }
  });
  size_t got = 0;
  int most_waiting = 0;
  bool in_order = true;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  // Ends when all has come, at the first wrong byte, or at the deadline, so lost bytes show as a
  // short count and not as a hang.
  while (got < sent.size() && in_order && Clock::now() < deadline) {
    // While nothing is waiting this is the only kit call in the loop, so asking for the count must
    // be enough for new bytes to turn up.
    const int waiting = lc_icnt(kPort);
    most_waiting = std::max(most_waiting, waiting);
    // got moves on even when the byte differs, which is why the message below names got - 1. A -1
    // from lc_get cannot match, since a sent byte compares as 0 to 255.
    for (int i = 0; i < waiting && in_order; ++i) in_order = lc_get(kPort) == sent[got++];
  }
  far_end.join();
  EXPECT_TRUE(in_order) << "byte " << got - 1 << " differs";
  EXPECT_EQ(got, sent.size());
  EXPECT_LE(most_waiting, kRxSize);
  EXPECT_EQ(lc_get(kPort), -1);
}

TEST_F(SerialTest, TheTransmitRingDropsWhatDoesNotFitAndSendsTheRestInOrder) {
  PtyPair pty;
  ASSERT_EQ(Open(pty.path), kPort);
  // The far end reads nothing until the OS's buffer and the ring are full.
  const std::vector<uint8_t> offered = Pattern(1 << 22, 11);
  constexpr int kChunk = 500;
  std::string accepted;
  size_t at = 0;
  int refusals = 0;
  // The 4194304 bytes on offer make 8388 whole chunks, so the loop ends even if nothing is ever
  // refused; the check after it then fails.
  while (refusals < 20 && at + kChunk <= offered.size()) {
    const char* chunk = reinterpret_cast<const char*>(offered.data() + at);
    const int queued = lc_puts(kPort, chunk, kChunk);
    ASSERT_GE(queued, 0);
    ASSERT_LE(queued, kChunk);
    // The front of the chunk is taken and the tail is lost for good. If 120 of 500 are queued,
    // those 120 join accepted while the offer still moves on by 500, so the far end must see
    // exactly this gap.
    accepted.append(chunk, queued);
    at += kChunk;
    // Poll lets the ring drain between chunks, so one refusal may be followed by room again;
    // twenty of them exercise both the full ring and its recovery.
    if (queued < kChunk) ++refusals;
    Poll();
  }
  ASSERT_EQ(refusals, 20) << "the line never filled up";
  // More was accepted than the ring can hold, so bytes were leaving it while others came in.
  EXPECT_GT(accepted.size(), size_t{kTxSize});

  ::fcntl(pty.master.Get(), F_SETFL, O_NONBLOCK);
  std::string arrived;
  // The read must not block, because this thread also has to keep the kit sending; with nothing
  // there it returns -1 and polling goes on.
  PollUntil([&] {
    char buffer[8192];
    const ssize_t n = ::read(pty.master.Get(), buffer, sizeof buffer);
    if (n > 0) arrived.append(buffer, n);
    return arrived.size() >= accepted.size();
  });
  // Nothing beyond what was accepted may follow.
  PollUntil([] { return false; }, std::chrono::milliseconds(50));
  char extra[64];
  EXPECT_LT(::read(pty.master.Get(), extra, sizeof extra), 1);
  EXPECT_EQ(arrived.size(), accepted.size());
  EXPECT_TRUE(arrived == accepted);
}

TEST_F(SerialTest, ClosingSendsWhatIsStillQueued) {
  PtyPair pty;
  ASSERT_EQ(Open(pty.path), kPort);
  ASSERT_EQ(lc_puts(kPort, "bye\r", 4), 4);
  // There is no Poll after the queueing, so whatever is still in the ring must be sent by the
  // close itself.
  ASSERT_EQ(comm_close(kPort, 0), 0);
  pollfd readable{pty.master.Get(), POLLIN, 0};
  ASSERT_EQ(::poll(&readable, 1, 2000), 1);
  char got[8] = {};
  EXPECT_EQ(::read(pty.master.Get(), got, sizeof got), 4);
  EXPECT_STREQ(got, "bye\r");
}

TEST_F(SerialTest, ADeviceThatHangsUpFailsTheLineOnceAndKeepsWhatCame) {
  PtyPair pty;
  ASSERT_EQ(Open(pty.path), kPort);
  ASSERT_EQ(::write(pty.master.Get(), "last", 4), 4);
  // Two bytes are taken before the hangup and two after, so what had already arrived must outlive
  // the line.
  ASSERT_EQ(Receive(2), "la");
  pty.master.Reset();
  ExpectFailedOnce();
  EXPECT_NE(failures_.front().find(pty.path), std::string::npos) << failures_.front();
  EXPECT_EQ(Receive(2, std::chrono::milliseconds(100)), "st");
  // A failed line still counts as open: closing it gives 0, where a port that is not open gives
  // -1.
  EXPECT_EQ(comm_close(kPort, 0), 0);
}

TEST_F(SerialTest, BadArgumentsAndLinesThatCannotOpenAreRefused) {
  PtyPair pty;
  struct Case {
    int port;
    unsigned speed;
    int parity, databits, stopbits, rxsize, txsize, flag;
    std::string spec;
  };
  const std::string dev = pty.path;
  // Each row spoils one value of a set that would open (9600, no parity, eight bits, rings of 4096
  // and 2048, flag 1), so the refusal can be laid to that value. Speed 115201 fails because its
  // divisor, 115200 / 115201, is 0 in whole numbers.
  const Case cases[] = {
      {0, 9600, 0, 3, 0, 4096, 2048, 1, dev},
      {5, 9600, 0, 3, 0, 4096, 2048, 1, dev},
      {-1, 9600, 0, 3, 0, 4096, 2048, 1, dev},
      {kPort, 0, 0, 3, 0, 4096, 2048, 1, dev},
      {kPort, 115201, 0, 3, 0, 4096, 2048, 1, dev},
      {kPort, 1, 0, 3, 0, 4096, 2048, 1, dev},  // divisor 115200: more than the UART's 16 bits
      {kPort, 9600, 16, 3, 0, 4096, 2048, 1, dev},
      {kPort, 9600, 40, 3, 0, 4096, 2048, 1, dev},  // mark parity
      {kPort, 9600, -8, 3, 0, 4096, 2048, 1, dev},
      {kPort, 9600, 0, 1, 0, 4096, 2048, 1, dev},  // six data bits
      {kPort, 9600, 0, 4, 0, 4096, 2048, 1, dev},
      {kPort, 9600, 0, 3, 4, 4096, 2048, 1, dev},  // two stop bits
      {kPort, 9600, 0, 3, 0, 0, 2048, 1, dev},
      {kPort, 9600, 0, 3, 0, -4096, 2048, 1, dev},
      {kPort, 9600, 0, 3, 0, 65537, 2048, 1, dev},
      {kPort, 9600, 0, 3, 0, 4096, 0, 1, dev},
      {kPort, 9600, 0, 3, 0, 4096, 2048, 2, dev},
      {kPort, 9600, 0, 3, 0, 4096, 2048, 1, "/nonexistent/ttyS9"},
      {kPort, 9600, 0, 3, 0, 4096, 2048, 1, "/dev/null"},  // not a terminal
      {kPort, 9600, 0, 3, 0, 4096, 2048, 1, "tcp:no-port-given"},
      {kPort, 9600, 0, 3, 0, 4096, 2048, 1, "tcp::4000"},
      {kPort, 9600, 0, 3, 0, 4096, 2048, 1, "exec:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    SetLineSpec(kPort, c.spec);
    EXPECT_EQ(
        comm_opn(c.port, c.speed, c.parity, c.databits, c.stopbits, c.rxsize, c.txsize, c.flag),
        -1);
    EXPECT_FALSE(LastOpenError().empty());
    // lc_puts gives -1 on a port that is not open, which makes it a probe for an open that failed
    // but left the port in use.
    EXPECT_EQ(lc_puts(kPort, "x", 1), -1) << "the port was opened";
  }
  // A port is opened once.
  ASSERT_EQ(Open(dev), kPort);
  EXPECT_EQ(Open(dev), -1);
}

TEST_F(SerialTest, APortThatIsNotOpenTakesNothing) {
  // kPort is a valid number with nothing open on it; 0 and 9 are no ports at all. The answers must
  // be the same.
  for (int port : {kPort, 0, 9}) {
    EXPECT_EQ(lc_icnt(port), 0);
    EXPECT_EQ(lc_get(port), -1);
    EXPECT_EQ(lc_puts(port, "x", 1), -1);
    EXPECT_EQ(comm_close(port, 0), -1);
  }
}

// Any divisor the UART's latch holds is a rate; termios has constants for only some of them.
TEST(SerialSpeedTest, TheDivisorDecidesTheRate) {
  // The divisor is 115200 / speed in whole numbers, and the rate is 115200 over the divisor,
  // rounded to nearest: 110 gives 1047, then 110.03, so 110. Speed 2 needs 57600, which fits in 16
  // bits; speed 1 needs 115200, which does not.
  const struct {
    unsigned speed;
    std::optional<unsigned> rate;
    // Empty where termios has no constant for the rate; not looked at when there is no rate.
    std::optional<speed_t> code;
  } cases[] = {
      {115200, 115200, B115200},
      {70000, 115200, B115200},  // divisor 1
      {57600, 57600, B57600},
      {38400, 38400, B38400},
      {28800, 28800, {}},
      {19200, 19200, B19200},
      {14400, 14400, {}},
      {9600, 9600, B9600},
      {9601, 10473, {}},  // divisor 11: 10472.7
      {7200, 7200, {}},
      {2400, 2400, B2400},
      {300, 300, B300},
      {110, 110, B110},
      {50, 50, B50},
      {2, 2, {}},  // divisor 57600
      {1, {}, {}},
      {0, {}, {}},
      {115201, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    const std::optional<unsigned> rate = serial::UartRate(c.speed);
    EXPECT_EQ(rate, c.rate);
    if (rate) {
      EXPECT_EQ(serial::StandardSpeed(*rate), c.code);
    }
  }
}

// A pty takes any speed through termios2 and says it back, as a UART's driver does.
TEST_F(SerialTest, ADeviceRunsAtRatesTermiosHasNoConstantFor) {
  const struct {
    unsigned speed;
    unsigned rate;
  } cases[] = {{14400, 14400}, {28800, 28800}, {7200, 7200}, {9601, 10473}, {2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    PtyPair pty;
    // A speed set exactly before the program comes back exactly after it.
    ASSERT_EQ(serial::SetExactSpeed(pty.slave.Get(), 250000), 0);
    ASSERT_EQ(Open(pty.path, c.speed), kPort) << LastOpenError();
    EXPECT_EQ(serial::ExactSpeed(pty.slave.Get()), c.rate);
    termios t;
    ASSERT_EQ(::tcgetattr(pty.slave.Get(), &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // still raw
    ASSERT_EQ(comm_close(kPort, 0), 0);
    EXPECT_EQ(serial::ExactSpeed(pty.slave.Get()), 250000u);
  }
  // A standard rate goes through termios as before, and an exact original comes back after it too.
  PtyPair pty;
  ASSERT_EQ(serial::SetExactSpeed(pty.slave.Get(), 250000), 0);
  ASSERT_EQ(Open(pty.path, 9600), kPort);
  // Setting a standard rate must also replace the exact speed that was there before.
  EXPECT_EQ(serial::ExactSpeed(pty.slave.Get()), 9600u);
  serial::CloseAll();
  EXPECT_EQ(serial::ExactSpeed(pty.slave.Get()), 250000u);
}

TEST(SerialResourcesTest, PortChangeKeepsWhatItIsGivenAsZero) {
  // Mask and vector go together: vector 12 has 1 << (12 - 8) = 0x10, and vector 11 has 1 << 3 =
  // 0x08.
  const PortResources defaults[] = {
      {0x3F8, 0x10, 12}, {0x2F8, 0x08, 11}, {0x3E8, 0x10, 12}, {0x2E8, 0x08, 11}};
  for (int port = 1; port <= 4; ++port) {
    const PortResources r = GetPortResources(port);
    EXPECT_EQ(r.base, defaults[port - 1].base);
    EXPECT_EQ(r.mask, defaults[port - 1].mask);
    EXPECT_EQ(r.vector, defaults[port - 1].vector);
    EXPECT_EQ(GetLineSpec(port), "/dev/ttyS" + std::to_string(port - 1));
  }
  // Port 1 exists, yet its resources cannot be changed; a refused call must leave them as they
  // were.
  EXPECT_EQ(_portchg(1, 0x3E8, 0x20, 13), -1);
  EXPECT_EQ(_portchg(5, 0x3E8, 0x20, 13), -1);
  EXPECT_EQ(GetPortResources(1).base, 0x3F8u);

  EXPECT_EQ(_portchg(4, 0x2E8, 0x20, 13), 0);
  // Only the vector is given, so base 0x2E8 and mask 0x20 must stay from the call before.
  EXPECT_EQ(_portchg(4, 0, 0, 14), 0);
  const PortResources r = GetPortResources(4);
  EXPECT_EQ(r.base, 0x2E8u);
  EXPECT_EQ(r.mask, 0x20);
  EXPECT_EQ(r.vector, 14);
  EXPECT_EQ(GetPortResources(3).mask, 0x10);
  // The settings outlast the test, so port 4 gets its defaults back.
  _portchg(4, 0x2E8, 0x08, 11);

  SetLineSpec(3, "tcp:localhost:4000");
  EXPECT_EQ(GetLineSpec(3), "tcp:localhost:4000");
  // An empty spec brings back the port's default device.
  SetLineSpec(3, "");
  EXPECT_EQ(GetLineSpec(3), "/dev/ttyS2");
  EXPECT_EQ(GetLineSpec(0), "");
}

}  // namespace
}  // namespace platform::serial_test
