// The serial kit's other lines: a command on a pty (exec:) and a TCP connection (tcp:).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>

#include "tests/platform/serial/serial_test_support.h"

namespace platform::serial_test {
namespace {

// Whether this process has no child at all, running or a zombie.
bool NoChildren() {
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST_F(SerialTest, ExecLineIsRawBothWays) {
  ASSERT_EQ(Open("exec:cat"), kPort) << LastOpenError();
  // Every byte value, line ends included: an echo would double them, a translation or a signal
  // character (^C, ^S, ^Z) would change or stop them.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\r";
  ASSERT_EQ(lc_puts(kPort, all.data(), static_cast<int>(all.size())), static_cast<int>(all.size()));
  const std::string back = Receive(all.size());
  EXPECT_TRUE(back == all) << "got " << back.size() << " of " << all.size() << " bytes back";
  EXPECT_EQ(Receive(1, std::chrono::milliseconds(50)), "");
  EXPECT_EQ(comm_close(kPort, 0), 0);
  EXPECT_TRUE(NoChildren());
}

TEST_F(SerialTest, ExecCommandThatEndsDeliversItsOutputThenFailsTheLineOnce) {
  ASSERT_EQ(Open("exec:printf 'bye\\r\\n'"), kPort);
  ExpectFailedOnce();
  EXPECT_EQ(Receive(5, std::chrono::milliseconds(500)), "bye\r\n");
  EXPECT_TRUE(NoChildren()) << "the ended command was not reaped";
  EXPECT_EQ(comm_close(kPort, 0), 0);
}

TEST_F(SerialTest, ClosingEndsACommandThatIgnoresTheHangup) {
  ASSERT_EQ(Open("exec:trap '' HUP; echo ready; exec sleep 30"), kPort);
  ASSERT_EQ(Receive(6), "ready\n");
  const auto start = Clock::now();
  EXPECT_EQ(comm_close(kPort, 0), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(NoChildren());
  EXPECT_TRUE(failures_.empty());
}

TEST_F(SerialTest, TcpLineCarriesBothWaysAndFailsOnceWhenThePeerCloses) {
  Listener listener;
  ASSERT_FALSE(listener.spec.empty());
  ASSERT_EQ(Open(listener.spec), kPort) << LastOpenError();
  base::UniqueFd peer = listener.Accept();
  ASSERT_TRUE(peer.Valid());
  // Without reconnect: the line stays down (the tries at opening it again are tested on their own).
  SetReconnect(Reconnect::kNever);

  ASSERT_EQ(lc_puts(kPort, "ob 12\r", 6), 6);
  EXPECT_EQ(FarEndReads(peer.Get(), 6), "ob 12\r");
  ASSERT_EQ(::write(peer.Get(), "hello\r\nlast", 11), 11);
  EXPECT_EQ(Receive(7), "hello\r\n");

  peer.Reset();
  ExpectFailedOnce();
  EXPECT_NE(failures_.front().find(listener.spec), std::string::npos) << failures_.front();
  EXPECT_EQ(Receive(4, std::chrono::milliseconds(100)), "last");
  EXPECT_EQ(comm_close(kPort, 0), 0);
}

// A speed means nothing on a connection or a command's pty: none is refused there, not even one
// that no UART could run at.
TEST_F(SerialTest, TcpAndExecLinesTakeAnySpeed) {
  Listener listener;
  for (unsigned speed : {0u, 1u, 14400u, 115201u}) {
    SCOPED_TRACE(speed);
    EXPECT_EQ(Open("exec:cat", speed), kPort) << LastOpenError();
    EXPECT_EQ(comm_close(kPort, 0), 0);
    EXPECT_EQ(Open(listener.spec, speed), kPort) << LastOpenError();
    const base::UniqueFd peer = listener.Accept();
    EXPECT_EQ(comm_close(kPort, 0), 0);
  }
}

TEST_F(SerialTest, TcpLineWithNobodyListeningIsRefused) {
  std::string spec;
  {
    Listener gone;  // its port is free again once it closes
    spec = gone.spec;
  }
  EXPECT_EQ(Open(spec), -1);
  EXPECT_NE(LastOpenError().find(spec), std::string::npos) << LastOpenError();
}

// Outside the browser a WebSocket line is no device path to try: it is refused, saying where it
// works, and a failure of it would be tried again like other network lines.
TEST_F(SerialTest, WebSocketLineIsRefusedOutsideTheBrowser) {
  for (const std::string spec : {"ws://127.0.0.1:8080/", "wss://example.org/xj"}) {
    EXPECT_EQ(Open(spec), -1);
    EXPECT_EQ(LastOpenError(),
              spec +
                  ": a WebSocket line is opened only by the browser build (xjclient.html); "
                  "here use tcp:HOST:PORT");
    EXPECT_FALSE(IsDeviceLine(spec));
    EXPECT_TRUE(ReconnectsLine(spec));
  }
}

}  // namespace
}  // namespace platform::serial_test
