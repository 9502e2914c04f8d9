// The connections' loop over real loopback sockets, with sessions of the test's own that answer
// each line and count what the loop asks about each user: a pass does work for the users with
// something to do, and idle connections are never asked about.
#include "server/net/io_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tests/server/qsrv_child.h"

namespace {

using qsrv::UserId;

constexpr int kMostUsers = 512;

// Answers "ok" to every line at once; counts, for each user, the loop's questions about it.
class CountingSessions final : public qsrv::Sessions {
 public:
  UserId Connect(std::optional<std::string>, std::string) override {
    const UserId id = next_++;
    ready_.push_back(id);
    ++connected;
    return id;
  }
  void Receive(UserId id, std::string_view bytes) override {
    for (const char c : bytes)
      if (c == '\n') out_[id] += "ok\r\n";
    ready_.push_back(id);
  }
  bool HasWaitingLines(UserId id) const override { return Asked(id), false; }
  bool HasLinesToRun(UserId id) const override { return Asked(id), false; }
  void Disconnect(UserId) override {}
  void Shutdown() override { closing_ = true; }
  void Tick() override {}
  std::vector<UserId> TakeReady() override { return std::exchange(ready_, {}); }
  std::string TakeOutput(UserId id) override {
    Asked(id);
    return std::exchange(out_[id], {});
  }
  void MeasureUnsentWith(std::function<size_t(UserId)>) override {}
  bool Closing(UserId id) const override { return Asked(id), closing_; }
  int64_t MsUntilNextEvent() const override { return 1000; }

  // The questions about users first..last so far.
  int AskedAbout(UserId first, UserId last) const {
    int sum = 0;
    for (UserId id = first; id <= last; ++id) sum += asked_[id];
    return sum;
  }

  std::atomic<int> connected = 0;

 private:
  void Asked(UserId id) const { ++asked_[id]; }

  UserId next_ = 1;
  std::vector<UserId> ready_;
  std::array<std::string, kMostUsers> out_;
  mutable std::array<std::atomic<int>, kMostUsers> asked_{};
  bool closing_ = false;
};

base::UniqueFd ConnectTo(int port) {
  base::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  return fd;
}

TEST(IoLoop, IdleConnectionsAreNotAskedAboutWhileAnotherUserIsServed) {
  constexpr int kIdle = 200;
  constexpr int kLines = 50;
  CountingSessions sessions;
  qsrv::WakePipe wake;
  qsrv::IoLoop loop(sessions, wake);
  std::string error;
  ASSERT_TRUE(loop.Listen("127.0.0.1:0", error)) << error;
  volatile std::sig_atomic_t stop = 0;
  loop.StopWhen(&stop);
  std::thread serving([&] { loop.Run(); });

  std::vector<base::UniqueFd> idle;
  for (int i = 0; i < kIdle; ++i) idle.push_back(ConnectTo(loop.ListeningPort()));
  base::UniqueFd active = ConnectTo(loop.ListeningPort());
  ASSERT_TRUE(active.Valid());
  for (int waited = 0; sessions.connected < kIdle + 1 && waited < 5'000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(sessions.connected, kIdle + 1);
  // The users are numbered as they connect: the idle ones first.
  std::string answers;
  ASSERT_TRUE(send(active.Get(), "first\n", 6, MSG_NOSIGNAL) == 6);
  ASSERT_TRUE(qsrv_test::ReadUntil(active.Get(), answers, "ok\r\n"));
  const int before = sessions.AskedAbout(1, kIdle);

  // Each line waits for its answer: a pass of the loop, or more, for each.
  for (int i = 0; i < kLines; ++i) {
    std::string answer;
    ASSERT_TRUE(send(active.Get(), "line\n", 5, MSG_NOSIGNAL) == 5);
    ASSERT_TRUE(qsrv_test::ReadUntil(active.Get(), answer, "ok\r\n")) << i;
    EXPECT_EQ(answer, "ok\r\n");
  }
  EXPECT_EQ(sessions.AskedAbout(1, kIdle), before);
  // The served user was asked about, as a naive count expects: at least once a line.
  EXPECT_GE(sessions.AskedAbout(kIdle + 1, kIdle + 1), kLines);

  stop = 1;
  wake.Notify();
  serving.join();
}

}  // namespace
