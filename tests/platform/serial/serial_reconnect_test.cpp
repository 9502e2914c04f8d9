// A line that dies while the program runs: it is said as a notice the screens take, sends are
// refused while it is down, and when reconnect is on it is opened again after 1, 2, 4 ... 30 s on
// the platform clock without holding up the loop.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/machine/clock.h"
#include "tests/platform/serial/serial_test_support.h"

namespace platform::serial_test {
namespace {

class ReconnectTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    UseSteppedClock();
  }
  void TearDown() override {
    SerialTest::TearDown();
    UseRealClock();
  }

  static bool QuietFor(std::chrono::milliseconds limit) { return !NextNotice(limit); }
};

TEST_F(ReconnectTest, ANetworkLineIsTriedAgainAfter1_2_4UpTo30SecondsUntilATryWorks) {
  auto listener = std::make_unique<Listener>();
  ASSERT_EQ(Open(listener->spec), kPort) << LastOpenError();
  const uint16_t number = listener->number;
  listener->Accept().Reset();  // the server goes away

  std::optional<LineNotice> lost = NextNotice();
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, LineNoticeKind::kLost);
  EXPECT_EQ(lost->port, kPort);
  EXPECT_EQ(lost->reason, "closed by the far end");
  EXPECT_EQ(lost->next_try_s, 1);
  EXPECT_EQ(lost->text, "the line of port 2 (" + listener->spec +
                            ") failed: closed by the far end; trying again in 1 s");
  EXPECT_EQ(failures_.size(), 1u) << "standard error and the host hear of it as before";
  EXPECT_TRUE(LineDown(kPort));
  EXPECT_EQ(lc_puts_whole(kPort, "who\r", 4), WholeSend::kLineDown);
  EXPECT_EQ(TransmitRoom(kPort), 0);
  listener.reset();  // and nobody listens there now

  // The loop's wait ends by the time of the next try, on the platform clock.
  std::vector<int> fds;
  AdvanceClock(400);
  EXPECT_EQ(serial::AppendLineFdsToWaitOn(fds), 600);
  AdvanceClock(599);
  EXPECT_TRUE(QuietFor(std::chrono::milliseconds(100))) << "a try came early";

  for (int next : {2, 4, 8, 16, 30, 30}) {
    SCOPED_TRACE(next);
    AdvanceClock(1);
    std::optional<LineNotice> retry = NextNotice();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->kind, LineNoticeKind::kRetrying);
    EXPECT_EQ(retry->next_try_s, next);
    EXPECT_EQ(retry->reason, "tcp:127.0.0.1:" + std::to_string(number) + ": Connection refused");
    EXPECT_NE(retry->text.find("could not be opened again"), std::string::npos) << retry->text;
    EXPECT_TRUE(LineDown(kPort));
    AdvanceClock(uint64_t(next) * 1000 - 1);
    EXPECT_TRUE(QuietFor(std::chrono::milliseconds(20))) << "a try came early";
  }

  Listener back(number);
  ASSERT_EQ(back.number, number);
  AdvanceClock(1);
  std::optional<LineNotice> restored = NextNotice();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->kind, LineNoticeKind::kRestored);
  EXPECT_EQ(restored->text, "the line of port 2 (" + back.spec + ") is open again");
  EXPECT_FALSE(LineDown(kPort));
  base::UniqueFd peer = back.Accept();
  ASSERT_TRUE(peer.Valid());
  EXPECT_EQ(lc_puts_whole(kPort, "set client on\r", 14), WholeSend::kQueued);
  EXPECT_EQ(FarEndReads(peer.Get(), 14), "set client on\r");
  ASSERT_EQ(::write(peer.Get(), "hi\r\n", 4), 4);
  EXPECT_EQ(Receive(4), "hi\r\n");
  EXPECT_EQ(failures_.size(), 1u);
}

// A server whose queue of connections is full drops the try's first packet, so the connection is
// still being made at the next polls: none of them waits for it.
TEST_F(ReconnectTest, ATryStillConnectingNeverHoldsUpThePoll) {
  Listener listener;  // room for two connections waiting to be accepted
  ASSERT_EQ(Open(listener.spec), kPort) << LastOpenError();
  base::UniqueFd peer = listener.Accept();
  std::vector<base::UniqueFd> queued;
  for (int i = 0; i < 2; ++i) {
    queued.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(listener.number);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(queued.back().Get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  peer.Reset();
  ASSERT_TRUE(NextNotice());
  AdvanceClock(1000);
  auto longest = Clock::duration::zero();
  for (int i = 0; i < 100; ++i) {
    const auto start = Clock::now();
    Poll();
    longest = std::max(longest, Clock::now() - start);
    ASSERT_FALSE(TakeLineNotice()) << "the try ended while the server could not take it";
  }
  EXPECT_LT(longest, std::chrono::milliseconds(60));
  // The server takes the connections waiting; the try's next packet gets through.
  while (!queued.empty() && listener.Accept().Valid()) queued.pop_back();
  std::optional<LineNotice> restored = NextNotice(std::chrono::seconds(8));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->kind, LineNoticeKind::kRestored);
}

TEST_F(ReconnectTest, ACommandLineIsOpenedAgainOnlyWhenAskedAndRunsAfreshEachTime) {
  // By default a command that ends leaves the line down for good.
  ASSERT_EQ(Open("exec:printf 'hi\\r\\n'"), kPort);
  EXPECT_EQ(Receive(4), "hi\r\n");
  std::optional<LineNotice> lost = NextNotice();
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->kind, LineNoticeKind::kLost);
  EXPECT_EQ(lost->next_try_s, 0);
  EXPECT_EQ(lost->text.find("trying again"), std::string::npos) << lost->text;
  AdvanceClock(60'000);
  EXPECT_TRUE(QuietFor(std::chrono::milliseconds(100)));
  EXPECT_TRUE(LineDown(kPort));
  ASSERT_EQ(comm_close(kPort, 0), 0);

  SetReconnect(Reconnect::kAlways);
  ASSERT_EQ(Open("exec:printf 'hi\\r\\n'"), kPort);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Receive(4), "hi\r\n");
    lost = NextNotice();
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, LineNoticeKind::kLost);
    // A line that worked again starts over from the shortest wait.
    EXPECT_EQ(lost->next_try_s, 1);
    AdvanceClock(1000);
    std::optional<LineNotice> restored = NextNotice();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->kind, LineNoticeKind::kRestored);
  }
  // Closing the port ends the tries.
  ASSERT_TRUE(NextNotice());
  ASSERT_EQ(comm_close(kPort, 0), 0);
  AdvanceClock(60'000);
  EXPECT_TRUE(QuietFor(std::chrono::milliseconds(100)));
}

TEST(ReconnectPolicy, NetworkLinesByDefaultEveryLineButARecordingWhenAskedNoneWhenRefused) {
  struct Case {
    Reconnect policy;
    const char* spec;
    bool reconnects;
  } const cases[] = {
      {Reconnect::kNetworkLines, "tcp:localhost:5000", true},
      {Reconnect::kNetworkLines, "tls:localhost:5000", true},
      {Reconnect::kNetworkLines, "exec:qsrv --stdio", false},
      {Reconnect::kNetworkLines, "/dev/ttyS0", false},
      {Reconnect::kNetworkLines, "replay:game.rec", false},
      {Reconnect::kAlways, "exec:qsrv --stdio", true},
      {Reconnect::kAlways, "/dev/ttyUSB0", true},
      {Reconnect::kAlways, "replay:game.rec", false},
      {Reconnect::kNever, "tcp:localhost:5000", false},
      {Reconnect::kNever, "tls:localhost:5000", false},
  };
  for (const Case& c : cases) {
    SetReconnect(c.policy);
    EXPECT_EQ(ReconnectsLine(c.spec), c.reconnects) << c.spec;
  }
  SetReconnect(Reconnect::kNetworkLines);
}

}  // namespace
}  // namespace platform::serial_test
