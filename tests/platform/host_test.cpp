// The machine's own services: waits in the OS that signals do not stretch, and the program name
// that the shared services put before their messages.
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/machine/timed_poll.h"
#include "platform/program/program.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

void Ignore(int) {}

// SIGALRM interrupts the waits of the test (no SA_RESTART) `after_ms` from now, once.
class AlarmAfter {
 public:
  explicit AlarmAfter(int after_ms) {
    struct sigaction action {};
    action.sa_handler = Ignore;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    itimerval timer{};
    timer.it_value.tv_sec = after_ms / 1000;
    timer.it_value.tv_usec = (after_ms % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
  }
  ~AlarmAfter() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TimedPoll, AnInterruptedWaitGoesOnOnlyForTheTimeLeft) {
  // Waiting the whole time again after the signal would end near 350 ms.
  constexpr int kWaitMs = 200, kSignalMs = 150;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  struct Case {
    const char* what;
    bool through_host;
  };
  for (const Case& c : {Case{"PollFor", false}, Case{"WaitForFds", true}}) {
    const AlarmAfter alarm(kSignalMs);
    const Clock::time_point start = Clock::now();
    if (c.through_host) {
      WaitForFds({pipe_fds[0]}, kWaitMs);
    } else {
      pollfd polled{pipe_fds[0], POLLIN, 0};
      EXPECT_EQ(PollFor(&polled, 1, kWaitMs), 0) << c.what;
    }
    const int64_t waited_ms = MsSince(start);
    EXPECT_GE(waited_ms, kWaitMs) << c.what;
    EXPECT_LT(waited_ms, kWaitMs + (kSignalMs - 20)) << c.what;
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(TimedPoll, AReadyDescriptorEndsTheWaitAtOnce) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1);
  pollfd polled{pipe_fds[0], POLLIN, 0};
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(PollFor(&polled, 1, 5000), 1);
  EXPECT_TRUE(polled.revents & POLLIN);
  EXPECT_LT(MsSince(start), 1000);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST(ProgramName, IsTheStartedNameUntilSetAndStartsTheSharedMessages) {
  EXPECT_EQ(ProgramName(), "platform_host_tests");
  for (const char* name : {"picpack", "xjclient"}) {
    SetProgramName(name);
    testing::internal::CaptureStderr();
    ReportLineFailure("the line is gone");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(name) + ": the line is gone\n");
  }
}

// A quit signal ends the program through its usual way out (the line closed, the files written),
// and the status still says that a signal ended it.
TEST(ProgramExit, AfterAQuitSignalTheStatusIs128PlusItsNumber) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          QuitOnSignals();
          if (ExitCodeAfterSignals(ExitCode(ExitStatus::kFailure)) != 1) ::_exit(99);
          ::raise(signal);
          if (!QuitRequested() || QuitSignal() != signal) ::_exit(98);
          Exit(ExitStatus::kOk);
        },
        ::testing::ExitedWithCode(128 + signal), "");
  }
}

// Memory that comes zeroed: a buffer as large as the framebuffer, and small ones that go through
// the allocator's other paths, read as a vector made with zeros does; one grown by appending holds
// what was appended, as a plain vector does.
TEST(ZeroedMemory, ReadsAsZerosAndKeepsWhatIsAppended) {
  for (const size_t size :
       {size_t(1), size_t(4096), size_t(kGraphicsWidthPx * kGraphicsHeightPx)}) {
    SCOPED_TRACE(size);
    const Pixels made(size);
    EXPECT_TRUE(std::equal(made.begin(), made.end(), std::vector<uint8_t>(size, 0).begin()));
    EXPECT_EQ(made.size(), size);
  }
  Pixels grown;
  std::vector<uint8_t> plain;
  for (int i = 0; i < 100000; ++i) {
    grown.push_back(uint8_t(i * 7 + 1));
    plain.push_back(uint8_t(i * 7 + 1));
  }
  EXPECT_TRUE(std::equal(grown.begin(), grown.end(), plain.begin(), plain.end()));
}

}  // namespace
}  // namespace platform
