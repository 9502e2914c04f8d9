// Typed lines sent while the far end stops reading: each goes whole or not at all, so what arrives
// is exactly the lines that were taken, in order, none cut and none glued onto another.
#include <fcntl.h>

#include <cstdio>

#include "tests/platform/serial/serial_test_support.h"

namespace platform::serial_test {
namespace {

std::string TypedLine(int number) {
  char text[32];
  std::snprintf(text, sizeof text, "tell bob line %06d\r", number);
  return text;
}

// Reads whatever the far end has now, without waiting.
void ReadAvailable(int fd, std::string& arrived) {
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) arrived.append(buffer, size_t(n));
}

// The user types line after line while `far_end` reads nothing; then it reads again and the user
// goes on. Every refused line is kept and typed again, as the command line keeps it.
void TypeWhileTheFarEndStopsReading(int port, int far_end) {
  ::fcntl(far_end, F_SETFL, ::fcntl(far_end, F_GETFL) | O_NONBLOCK);
  std::string taken;
  int number = 0, refusals = 0;
  // Until the line has refused a good many: the OS's buffers and the ring are full. The user types
  // far faster than any hand (the pump alone between lines, none of Poll's idle waits), so that
  // the buffers fill in a moment.
  for (; refusals < 50 && number < 400'000; serial::Pump()) {
    const std::string line = TypedLine(number);
    const WholeSend sent = lc_puts_whole(port, line.data(), int(line.size()));
    if (sent == WholeSend::kQueued) {
      taken += line;
      ++number;
    } else {
      ASSERT_EQ(sent, WholeSend::kNoRoom);
      ASSERT_LT(TransmitRoom(port), int(line.size()));
      ++refusals;
    }
  }
  ASSERT_EQ(refusals, 50) << "the line never filled up";
  // The far end reads again; the kept line and some more go.
  std::string arrived;
  for (const int last = number + 300; number < last;) {
    ReadAvailable(far_end, arrived);
    serial::Pump();
    const std::string line = TypedLine(number);
    if (lc_puts_whole(port, line.data(), int(line.size())) == WholeSend::kQueued) {
      taken += line;
      ++number;
    }
  }
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (arrived.size() < taken.size() && Clock::now() < deadline) {
    ReadAvailable(far_end, arrived);
    Poll();
  }
  ASSERT_EQ(arrived.size(), taken.size());
  // Compared line by line, so that a failure names the first cut or spliced one.
  for (size_t at = 0; at < taken.size(); at += TypedLine(0).size()) {
    ASSERT_EQ(arrived.substr(at, TypedLine(0).size()), taken.substr(at, TypedLine(0).size()))
        << "at byte " << at;
  }
}

TEST_F(SerialTest, ATypedLineGoesWholeOrNotAtAllToAPtyNobodyReads) {
  PtyPair pty;
  ASSERT_EQ(Open(pty.path), kPort);
  TypeWhileTheFarEndStopsReading(kPort, pty.master.Get());
}

TEST_F(SerialTest, ATypedLineGoesWholeOrNotAtAllToAServerThatStopsReading) {
  Listener listener;
  // A small receive buffer at the server makes the connection fill up sooner; it changes nothing
  // else.
  const int small = 4096;
  ::setsockopt(listener.fd.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(Open(listener.spec), kPort) << LastOpenError();
  base::UniqueFd server = listener.Accept();
  ASSERT_TRUE(server.Valid());
  TypeWhileTheFarEndStopsReading(kPort, server.Get());
}

TEST_F(SerialTest, AWholeSendSaysWhyALineCannotGo) {
  EXPECT_EQ(lc_puts_whole(kPort, "x", 1), WholeSend::kNotOpen);
  ASSERT_EQ(Open("exec:cat"), kPort);
  EXPECT_EQ(lc_puts_whole(kPort, nullptr, 1), WholeSend::kNotOpen);
  EXPECT_EQ(lc_puts_whole(kPort, "x", -1), WholeSend::kNotOpen);
  EXPECT_EQ(TransmitRoom(kPort), kTxSize);
  const std::string too_long(kTxSize + 1, 'x');
  EXPECT_EQ(lc_puts_whole(kPort, too_long.data(), int(too_long.size())), WholeSend::kTooLong);
  EXPECT_EQ(TransmitRoom(kPort), kTxSize) << "a refused line is not queued in part";
  const std::string whole(kTxSize, 'y');
  EXPECT_EQ(lc_puts_whole(kPort, whole.data(), int(whole.size())), WholeSend::kQueued);
}

}  // namespace
}  // namespace platform::serial_test
