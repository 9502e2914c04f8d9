// The real xjclient, headless, playing over TCP on the real qsrv against a player the test
// plays: while that player's line is down the server says the clocks stand, and the client's
// clocks stand on the screen; once the player is back they run again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/png_writer.h"
#include "platform/machine/display.h"
#include "tests/server/qsrv_child.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qsrv_test;
using namespace std::chrono_literals;

// The headless client on a TCP line, its script a FIFO fed as the test goes.
class HeadlessClient {
 public:
  HeadlessClient(const fs::path& dir, int port) : dir_(dir) {
    const fs::path script = dir / "script";
    EXPECT_EQ(::mkfifo(script.c_str(), 0600), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      // The data files are beside the program.
      if (::chdir(XJ_BIN_DIR) != 0) ::_exit(127);
      const int err = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, STDERR_FILENO);
      const std::string line = "tcp:127.0.0.1:" + std::to_string(port);
      ::execl(XJ_BIN_DIR "/xjclient", "xjclient", "--headless", "--timeout", "90", "--name",
              "alice", "--script", script.c_str(), "--line", line.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    fd_ = ::open(script.c_str(), O_WRONLY);
  }
  ~HeadlessClient() {
    if (fd_ >= 0) ::close(fd_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HeadlessClient(const HeadlessClient&) = delete;
  HeadlessClient& operator=(const HeadlessClient&) = delete;

  void Say(const std::string& commands) {
    ASSERT_EQ(::write(fd_, commands.data(), commands.size()), ssize_t(commands.size()));
  }
  // The screen once every line received has been taken; the state file written after the
  // picture says that the picture is whole.
  std::optional<platform::Frame> Picture() {
    const std::string name = "picture" + std::to_string(pictures_++);
    const fs::path png = dir_ / (name + ".png"), done = dir_ / (name + ".json");
    Say("idle 300\npng " + png.string() + "\nstate " + done.string() + "\n");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(done) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    return platform::ReadPng(png.string());
  }
  // Leaves client mode and the program; its exit status.
  int Leave() {
    Say("key ESC\nidle 200\nkey ESC\n");
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    for (int i = 0; i < 1500 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(20ms);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int fd_ = -1;
  int pictures_ = 0;
};

// The pixels of both player lines, where the clocks are: the board's column, its top and bottom
// rows.
std::vector<uint32_t> PlayerLines(const platform::Frame& frame) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < frame.height_px; ++y) {
    if (y >= 24 && y < 436) continue;
    for (int x = 0; x <= 380; ++x) pixels.push_back(frame.rgb[size_t(y) * frame.width_px + x]);
  }
  return pixels;
}

TEST(ClockHoldRun, TheOtherPlayersClockStandsWhileItsLineIsDown) {
  test_support::ScratchDir dir("xj-clock-hold");
  auto qsrv =
      SpawnWithPipe({kQsrv, "--listen", "0", "--exhibitions", "0", "--reconnect-seconds", "60"});
  std::string banner;
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), banner, "\n")) << banner;
  const int port = std::stoi(banner.substr(banner.rfind(' ') + 1));

  HeadlessClient client(dir.path(), port);
  client.Say("idle 300\ntype alice\nkey ENTER\nidle 300\nkey F2\nidle 300\n");
  TcpUser bob;
  bob.fd = ConnectTo(port);
  ASSERT_TRUE(bob.Expect("login: "));
  Write(bob.fd, "bob\r");
  ASSERT_TRUE(bob.Expect("QSRV% "));
  // alice is there once the challenge can be sent.
  for (int i = 0; i < 100 && bob.seen.find("Challenge sent") == std::string::npos; ++i) {
    Write(bob.fd, "match alice 5 0\r");
    ReadUntil(bob.fd, bob.seen, "Challenge sent", 100);
  }
  ASSERT_NE(bob.seen.find("Challenge sent"), std::string::npos) << bob.seen;
  client.Say("type accept bob\nkey ENTER\n");
  ASSERT_TRUE(bob.Expect("Game 1 bob - alice created. ")) << bob.seen;

  // bob, red, is to move and his clock runs on alice's screen; then his line drops.
  std::this_thread::sleep_for(1500ms);
  close(bob.fd);
  bob.fd = -1;
  std::this_thread::sleep_for(700ms);  // the server has seen it and said so
  const std::optional<platform::Frame> dropped = client.Picture();
  ASSERT_TRUE(dropped);
  std::this_thread::sleep_for(2500ms);
  const std::optional<platform::Frame> later = client.Picture();
  ASSERT_TRUE(later);
  EXPECT_TRUE(PlayerLines(*dropped) == PlayerLines(*later)) << "a clock ran while bob was away";

  // bob back, his clock runs again from where it stood.
  bob.seen.clear();
  bob.fd = ConnectTo(port);
  ASSERT_TRUE(bob.Expect("login: "));
  Write(bob.fd, "bob\r");
  ASSERT_TRUE(bob.Expect("Game 1 bob - alice created. ")) << bob.seen;
  const std::optional<platform::Frame> back = client.Picture();
  ASSERT_TRUE(back);
  EXPECT_TRUE(PlayerLines(*back) == PlayerLines(*later))
      << "the clocks did not come back as they stood";
  std::this_thread::sleep_for(2500ms);
  const std::optional<platform::Frame> running = client.Picture();
  ASSERT_TRUE(running);
  EXPECT_FALSE(PlayerLines(*back) == PlayerLines(*running)) << "bob's clock stood on";
  EXPECT_EQ(client.Leave(), 0);
}

}  // namespace
