// The polling point's idle waits: a loop that leaves input unread sleeps in the OS, a loop that
// takes input one piece a pass is never held up, and whatever is new (a byte, a quit signal) ends a
// wait at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/serial/serial.h"
#include "serial/serial_test_support.h"

namespace platform {
namespace {

using serial_test::Clock;
using serial_test::kPort;
using serial_test::PtyPair;
using serial_test::SerialTest;

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs `pass` over and over for `wall` and returns the share of one core it took.
double CoreShare(const std::function<void()>& pass, std::chrono::milliseconds wall) {
  const double cpu_start = ThreadCpuSeconds();
  const auto start = Clock::now();
  while (Clock::now() - start < wall) pass();
  const double wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  return (ThreadCpuSeconds() - cpu_start) / wall_s;
}

class PollIdleTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    ClearKeys();
    ASSERT_FALSE(pty_.path.empty());
    ASSERT_EQ(Open(pty_.path), kPort);
  }
  void TearDown() override {
    ClearKeys();
    SerialTest::TearDown();
  }
  void FarEndWrites(const std::string& bytes) {
    ASSERT_EQ(::write(pty_.master.Get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  PtyPair pty_;
};

// Review mode reads only the mouse, a wait for a key only the keys, a wait for the line only the
// line: what else is waiting must not keep them awake, nor be lost.
TEST_F(PollIdleTest, ALoopThatLeavesInputUnreadSleeps) {
  const struct {
    const char* loop;
    bool byte_unread, key_unread;
    std::function<void()> pass;
  } loops[] = {
      {"review mode's, polling alone, a byte and a key unread", true, true, [] { Poll(); }},
      {"a wait for a key, a byte unread", true, false, [] { (void)KeyWaiting(); }},
      {"a wait for the line, a key unread", false, true, [] { (void)lc_icnt(kPort); }},
  };
  for (const auto& l : loops) {
    SCOPED_TRACE(l.loop);
    if (l.byte_unread) {
      FarEndWrites("held");
      ASSERT_TRUE(PollUntil([] { return lc_icnt(kPort) == 4; }));
    }
    if (l.key_unread) PushKey('k');
    EXPECT_LT(CoreShare(l.pass, std::chrono::milliseconds(400)), 0.05);
    if (l.key_unread) {
      EXPECT_EQ(ReadKey(), 'k');
    }
    if (l.byte_unread) {
      EXPECT_EQ(Receive(4), "held");
    }
  }
}

// Unread bytes do not slow what is new: a byte that arrives while an idle loop sleeps is in the
// ring at once.
TEST_F(PollIdleTest, ANewByteEndsTheWaitAtOnce) {
  FarEndWrites("a");
  ASSERT_TRUE(PollUntil([] { return lc_icnt(kPort) == 1; }));
  for (int i = 0; i < 10; ++i) Poll();  // asleep by now
  Clock::time_point written;
  std::thread far_end([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    written = Clock::now();
    FarEndWrites("b");
  });
  const bool came = PollUntil([] { return lc_icnt(kPort) == 2; });
  const auto arrived = Clock::now();
  far_end.join();
  ASSERT_TRUE(came);
  EXPECT_LT(arrived - written, std::chrono::milliseconds(15));
  EXPECT_EQ(Receive(2), "ab");
}

// A loop with several polling points in a pass (client mode: the mouse, the keys, the line) that
// takes one byte a pass works a full ring off without a single wait.
TEST_F(PollIdleTest, ALoopTakingOneByteAPassIsNeverHeldUp) {
  std::string burst;
  for (int i = 0; i < 4000; ++i) burst += char('0' + i % 64);
  FarEndWrites(burst);
  std::string got;
  const auto start = Clock::now();
  while (got.size() < burst.size() && Clock::now() - start < std::chrono::seconds(20)) {
    Poll();
    (void)KeyWaiting();
    if (lc_icnt(kPort) != 0) got += char(lc_get(kPort));
  }
  EXPECT_EQ(got, burst);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

// A host whose waits pass at once on the stepped clock; it keeps what each was to last and how
// many ticks the hooked routine had been given by then.
class SteppedHost : public Host {
 public:
  void TakeEvents() override {}
  void Present(const Display&) override {}
  void Wait(const std::vector<int>&, int timeout_ms) override {
    waits.push_back(timeout_ms);
    AdvanceClock(uint64_t(timeout_ms));
  }
  void Bell() override {}
  void ShowLineFailure(const std::string&) override {}
  std::vector<int> waits;
};

int ticks_run = 0;
bool ticks_wanted = false;
void CountTick() {
  ++ticks_run;
}
bool TicksWanted() {
  return ticks_wanted;
}

// An idle loop sleeps past ticks that its routine says it does not need and is given them all on
// waking; ticks it needs, and a time a loop asked for, each end a wait on time.
TEST(PollWaits, TicksNobodyNeedsDoNotWakeTheProgramAndAreRunOnWaking) {
  UseSteppedClock();
  auto host = std::make_unique<SteppedHost>();
  SteppedHost& stepped = *host;
  auto previous = InstallHost(std::move(host));
  SetTickRoutine(CountTick, TicksWanted);
  ticks_run = 0;
  const struct {
    bool wanted;
    uint64_t wake_by;  // 0: none asked for
    int longest_wait;
  } cases[] = {{false, 0, 1000}, {true, 0, 55}, {false, 300, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longest_wait);
    ticks_wanted = c.wanted;
    stepped.waits.clear();
    const uint64_t start = NowMs();
    while (NowMs() - start < 3000) {
      if (c.wake_by != 0) WakeBy(start + c.wake_by * (1 + (NowMs() - start) / c.wake_by));
      const int due = int(TickCount());
      Poll();
      // However long it slept before, a look gives the routine every tick passed, once.
      EXPECT_EQ(ticks_run, due);
    }
    ASSERT_FALSE(stepped.waits.empty());
    EXPECT_EQ(*std::max_element(stepped.waits.begin(), stepped.waits.end()), c.longest_wait);
    EXPECT_LE(stepped.waits.size(), size_t(3000 / c.longest_wait + 2));
  }
  SetTickRoutine(nullptr);
  InstallHost(std::move(previous));
  UseRealClock();
}

// A host that keeps when each frame was presented; its waits pass no time, the test moves the
// stepped clock itself.
class FrameHost : public Host {
 public:
  void TakeEvents() override {}
  void Present(const Display&) override { frames.push_back(NowMs()); }
  void Wait(const std::vector<int>&, int) override {}
  void Bell() override {}
  void ShowLineFailure(const std::string&) override {}
  std::vector<uint64_t> frames;
};

// A change after a pause shows in the next look even when a frame went out just before (a clock's
// second drawn, then a key's echo), while drawing that goes on shows one frame an interval.
TEST(PollFrames, AnAnswerAfterALoneFrameIsNotHeldBackAndABurstShowsAtTheFrameRate) {
  UseSteppedClock();
  auto host = std::make_unique<FrameHost>();
  std::vector<uint64_t>& frames = host->frames;
  auto previous = InstallHost(std::move(host));
  auto change_and_look = [] {
    DisplayAsDrawn().Touch();
    Poll();
  };
  // A first frame, then a quiet second.
  for (int ms = 0; ms < 100 && frames.empty(); ++ms, AdvanceClock(1)) change_and_look();
  ASSERT_EQ(frames.size(), 1u);
  AdvanceClock(1000);
  Poll();
  for (uint64_t gap : {0, 2, 5}) {
    SCOPED_TRACE(gap);
    frames.clear();
    change_and_look();  // the clock's second
    AdvanceClock(gap);
    change_and_look();  // the answer
    EXPECT_EQ(frames.size(), 2u);
    AdvanceClock(1000);
    Poll();
  }
  frames.clear();
  const uint64_t start = NowMs();
  for (int ms = 0; ms < 1000; ++ms, AdvanceClock(1)) change_and_look();
  EXPECT_GE(frames.size(), 1000u / 16);
  EXPECT_LE(frames.size(), 1000u / 16 + 3);
  // After the first few, a frame an interval.
  for (size_t i = 4; i < frames.size(); ++i) EXPECT_GE(frames[i] - frames[i - 1], 16u) << i;
  EXPECT_LT(frames.back() - start, 1000u);
  InstallHost(std::move(previous));
  UseRealClock();
}

// A quit signal ends a wait in the OS at once, however long the wait was to be and whenever the
// signal lands.
TEST(PollQuit, AQuitSignalEndsAWaitAtOnce) {
  EXPECT_EXIT(
      {
        QuitOnSignals();
        std::thread signaller([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          ::kill(::getpid(), SIGTERM);
        });
        const auto start = Clock::now();
        WaitForFds({}, 5000);
        const auto waited = Clock::now() - start;
        signaller.join();
        ::_exit(QuitRequested() && waited < std::chrono::seconds(1) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
