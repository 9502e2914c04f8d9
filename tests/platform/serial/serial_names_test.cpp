// How a network line names its server: HOST:PORT with a name, an IPv4 address or a bracketed IPv6
// one, and the lookup of a name, which never holds up the loop when a line is opened again, and
// gives up in time at the start when the name service does not answer.
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/machine/clock.h"
#include "tests/platform/serial/serial_test_support.h"

namespace platform::serial_test {
namespace {

TEST(SplitAddress, TableOfAddresses) {
  const struct {
    const char* address;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {
      {"127.0.0.1:5000", true, "127.0.0.1", "5000"},
      {"club.example.org:5000", true, "club.example.org", "5000"},
      {"[::1]:5000", true, "::1", "5000"},
      {"[fe80::1%lo]:80", true, "fe80::1%lo", "80"},
      {"[2001:db8::7]:http", true, "2001:db8::7", "http"},
      // An IPv6 address without brackets: which colon ends it is a guess.
      {"::1:5000", false, "", ""},
      {"2001:db8::7:5000", false, "", ""},
      {"[::1]", false, "", ""},
      {"[::1]:", false, "", ""},
      {"[::1]5000", false, "", ""},
      {"[::1", false, "", ""},
      {"[]:5000", false, "", ""},
      {"host:", false, "", ""},
      {":5000", false, "", ""},
      {"host", false, "", ""},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string host, port;
    EXPECT_EQ(serial::SplitAddress(c.address, host, port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  EXPECT_EQ(serial::NotAnAddress("::1:5000"),
            "not HOST:PORT (an IPv6 address goes in brackets: [ADDRESS]:PORT)");
  EXPECT_EQ(serial::NotAnAddress("[::1]"), "not HOST:PORT");
}

TEST_F(SerialTest, ATcpLineReachesABracketedIpv6Address) {
  const Listener listener(0, 0, Listener::Family::kIpv6);
  if (listener.number == 0) GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_EQ(listener.spec, "tcp:[::1]:" + std::to_string(listener.number));
  ASSERT_EQ(Open(listener.spec), kPort) << LastOpenError();
  const UniqueFd peer = listener.Accept();
  ASSERT_TRUE(peer.Valid());
  ASSERT_EQ(lc_puts(kPort, "who\r", 4), 4);
  EXPECT_EQ(FarEndReads(peer.Get(), 4), "who\r");
  ASSERT_EQ(::write(peer.Get(), "login: ", 7), 7);
  EXPECT_EQ(Receive(7), "login: ");
  EXPECT_EQ(comm_close(kPort, 0), 0);

  // Unbracketed, the same address is refused before anything is tried.
  EXPECT_EQ(Open("tcp:::1:" + std::to_string(listener.number)), -1);
  EXPECT_EQ(LastOpenError(), "tcp:::1:" + std::to_string(listener.number) +
                                 ": not HOST:PORT (an IPv6 address goes in brackets: "
                                 "[ADDRESS]:PORT)");
}

// A name service that does not answer for kHeldName until the test lets it (or a watchdog does,
// so that a loop that waits for it shows as slow rather than stuck); other names, and kHeldName
// while nothing is held, are the system's loopback.
constexpr char kHeldName[] = "held.test";
struct HeldNames {
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool holding = false;
  static inline int asked = 0, answered = 0;

  static int Resolve(const char* host, const char* service, const addrinfo* hints,
                     addrinfo** found) {
    if (std::string(host) == kHeldName) {
      std::unique_lock lock(mutex);
      ++asked;
      changed.notify_all();
      changed.wait(lock, [] { return !holding; });
      ++answered;
      changed.notify_all();
      host = "127.0.0.1";
    }
    return ::getaddrinfo(host, service, hints, found);
  }
  static void Hold(bool on) {
    {
      const std::lock_guard lock(mutex);
      holding = on;
    }
    changed.notify_all();
  }
  // Lets every held lookup go and waits until each has answered: none outlives the test.
  static void ReleaseAll() {
    Hold(false);
    std::unique_lock lock(mutex);
    changed.wait(lock, [] { return answered == asked; });
  }
};

class NameLookupTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    UseSteppedClock();
    previous_ = serial::SetNameResolver(&HeldNames::Resolve);
  }
  void TearDown() override {
    HeldNames::ReleaseAll();
    serial::SetNameResolver(previous_);
    SerialTest::TearDown();
    UseRealClock();
  }
  serial::NameResolver previous_ = nullptr;
};

TEST_F(NameLookupTest, ALineOpenedAgainByNameNeverWaitsForTheNameService) {
  Listener listener;
  const std::string spec = std::string("tcp:") + kHeldName + ":" + std::to_string(listener.number);
  ASSERT_EQ(Open(spec), kPort) << LastOpenError();
  listener.Accept().Reset();  // the server goes away
  std::optional<LineNotice> lost = NextNotice();
  ASSERT_TRUE(lost);
  ASSERT_EQ(lost->kind, LineNoticeKind::kLost);

  // The try is due; the name service stops answering.
  HeldNames::Hold(true);
  std::promise<void> checked;
  std::thread watchdog([until = checked.get_future()] {
    until.wait_for(std::chrono::seconds(3));
    HeldNames::Hold(false);
  });
  AdvanceClock(1000);
  auto longest = Clock::duration::zero();
  const auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    const auto before = Clock::now();
    Poll();
    longest = std::max(longest, Clock::now() - before);
    EXPECT_FALSE(TakeLineNotice()) << "the try ended without an answer to its lookup";
  }
  const auto polled = Clock::now() - start;
  {
    const std::lock_guard lock(HeldNames::mutex);
    EXPECT_EQ(HeldNames::asked, 2) << "the try did not look the name up again";
  }
  EXPECT_LT(longest, std::chrono::milliseconds(60));
  EXPECT_LT(polled, std::chrono::seconds(2));
  // The name service answers: the try goes on to connect, and the line is open again.
  checked.set_value();
  watchdog.join();
  std::optional<LineNotice> restored = NextNotice();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->kind, LineNoticeKind::kRestored);
  EXPECT_EQ(restored->text, "the line of port 2 (" + spec + ") is open again");
  const UniqueFd peer = listener.Accept();
  EXPECT_TRUE(peer.Valid());
}

// Opening at the start waits for the name, but not for ever: a name service that never answers
// fails the line after 10 s, with the reason.
TEST_F(NameLookupTest, AtTheStartANameServiceThatNeverAnswersFailsTheLineInTime) {
  HeldNames::Hold(true);
  const std::string spec = std::string("tcp:") + kHeldName + ":5000";
  const auto start = Clock::now();
  EXPECT_EQ(Open(spec), -1);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(LastOpenError(), spec + ": no answer from the name service within 10 s");
  EXPECT_GE(waited, serial::kConnectTimeout);
  EXPECT_LT(waited, serial::kConnectTimeout + std::chrono::seconds(2));
}

}  // namespace
}  // namespace platform::serial_test
