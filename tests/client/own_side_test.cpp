// The user's own side at the bottom, in the real xjclient binary against a server played by the
// test over TCP: a game the user plays black in starts with black at the bottom when the user's
// name is known, whether it was given on the command line or typed at the server's "login: "
// prompt, in terminal mode or client mode, and also once the line has been opened again. Each
// picture is compared with the one the command line's name gives. Against the practice server,
// which has no login, the user's own player line is at the bottom whichever side it plays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/png_writer.h"
#include "platform/machine/display.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scratch_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run's conversation: who the user is said to be, how the server asks, where the name is
// typed, and whether the line goes down once it is.
struct Conversation {
  const char* name_given = nullptr;  // --name
  const char* prompt = "login: ";
  bool typed_in_client_mode = false;
  bool line_opened_again = false;
};

// The player line at the bottom, and its increment, rating and name (cells 7 to 35).
constexpr int kBottomLineY = 445, kInfoLeft = 7 * 8, kInfoRight = 36 * 8;

// A game the engine plays red in against the user, ended at once so that no clock runs on.
constexpr char kGame[] =
    "Game 1 Engine1 - bob created. 0 - 900 900 10 1200 1500\r\n"
    "Game 1 Engine1 - bob Black wins: red resigns.\r\n";

class OwnSideRun : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The client-mode picture the run ends with; nothing (and a failure) when it did not get there.
  std::optional<platform::Frame> Run(const Conversation& c, std::string name) {
    std::replace(name.begin(), name.end(), ' ', '-');  // a script's file name is one word
    const std::string script = (scratch_ / (name + ".script")).string();
    const std::string png = (scratch_ / (name + ".png")).string();
    EXPECT_EQ(::mkfifo(script.c_str(), 0600), 0);
    std::vector<std::string> args = {
        XJ_BIN_DIR "/xjclient",      "--script", script, "--timeout", "60", "--line",
        "tcp:" + listener_.address()};
    if (c.name_given) args.insert(args.end(), {"--name", c.name_given});
    pid_ = Spawn(args, name);
    script_ = ::open(script.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(script_, 0);

    int line = Accept();
    if (line < 0) return std::nullopt;
    Send(line, "Welcome.\r\n" + std::string(c.prompt));
    std::string heard;
    Say(c.typed_in_client_mode ? "idle 300\nkey F2\nidle 300\ntype bob\nkey ENTER\n"
                               : "idle 300\ntype bob\nkey ENTER\n");
    EXPECT_TRUE(Hear(line, "bob\r", heard)) << heard;
    if (c.line_opened_again) {
      ::close(line);
      line = Accept();
      if (line < 0) return std::nullopt;
      heard.clear();
    }
    if (!c.typed_in_client_mode) Say("idle 300\nkey F2\n");
    EXPECT_TRUE(Hear(line, "set client on\r", heard)) << heard;
    Send(line, kGame);
    Say("idle 500\npng " + png + "\nkey ESC\nidle 200\nkey ESC\n");
    ::close(script_);
    script_ = -1;
    EXPECT_EQ(WaitForExit(), 0);
    ::close(line);
    return platform::ReadPng(png);
  }

  // The exit status of the client started last; -1 when it did not end within 30 seconds.
  int WaitForExit() {
    int status = -1;
    for (const auto deadline = Clock::now() + std::chrono::seconds(30);
         Clock::now() < deadline && ::waitpid(pid_, &status, WNOHANG) == 0;)
      ::usleep(20'000);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t Spawn(const std::vector<std::string>& argv, const std::string& name) {
    const std::string err = (scratch_ / (name + ".stderr")).string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(XJ_BIN_DIR) != 0) ::_exit(127);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    return pid;
  }

 private:
  int Accept() {
    const int fd = listener_.Accept(15'000);
    EXPECT_GE(fd, 0) << "the client did not connect";
    return fd;
  }
  static void Send(int fd, const std::string& text) {
    EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  }
  void Say(const std::string& commands) {
    EXPECT_EQ(::write(script_, commands.data(), commands.size()), ssize_t(commands.size()));
  }
  // What the client sends, into `heard`, until it holds `wanted` (true) or some seconds pass.
  static bool Hear(int fd, const std::string& wanted, std::string& heard) {
    for (const auto deadline = Clock::now() + std::chrono::seconds(15);
         heard.find(wanted) == std::string::npos;) {
      if (Clock::now() > deadline) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      heard.append(buffer, size_t(n));
    }
    return true;
  }

 protected:
  test_support::ScratchDir scratch_{"xjownside"};
  pid_t pid_ = -1;

 private:
  test_support::LoopbackListener listener_;
  int script_ = -1;
};

bool Same(const std::optional<platform::Frame>& a, const std::optional<platform::Frame>& b) {
  return a && b && a->width_px == b->width_px && a->height_px == b->height_px && a->rgb == b->rgb;
}

TEST_F(OwnSideRun, TheNameTypedAtTheLoginPromptPutsTheUsersBlackAtTheBottom) {
  // The name given on the command line: black at the bottom, as it has always been.
  const auto given = Run({.name_given = "bob"}, "given");
  ASSERT_TRUE(given.has_value());
  const struct {
    const char* name;
    Conversation conversation;
  } cases[] = {
      {"typed in terminal mode", {}},
      {"typed in client mode", {.typed_in_client_mode = true}},
      {"typed, then the line opened again", {.line_opened_again = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Same(Run(c.conversation, c.name), given));
  }
}

TEST_F(OwnSideRun, ANameGivenWinsAndALineTypedElsewhereNamesNobody) {
  // Red at the bottom both ways, and that is not the picture of black at the bottom.
  const auto other_given = Run({.name_given = "alice"}, "other given");
  const auto typed_elsewhere = Run({.prompt = "QSRV% "}, "typed elsewhere");
  ASSERT_TRUE(other_given.has_value());
  EXPECT_TRUE(Same(typed_elsewhere, other_given));
  EXPECT_FALSE(Same(Run({.name_given = "bob"}, "given"), other_given));
}

// The user's player line at the bottom of the practice server's game, as the user's side is: the
// increment, rating and name part of it (the clocks run), the same playing black as playing red.
TEST_F(OwnSideRun, ThePracticeServersUserPlaysFromTheBottomEitherSide) {
  auto own_line = [&](const std::string& command, const std::string& name) {
    const std::string png = (scratch_ / (name + ".png")).string();
    const std::string script = (scratch_ / (name + ".script")).string();
    std::ofstream(script) << "idle 1500\ntype " << command << "\nkey ENTER\nidle 500\nkey F2\n"
                          << "idle 1000\npng " << png << "\nkey ESC\nidle 200\nkey ESC\n";
    pid_ =
        Spawn({XJ_BIN_DIR "/xjclient", "--practice", "--script", script, "--timeout", "60"}, name);
    EXPECT_EQ(WaitForExit(), 0) << name;
    std::vector<uint32_t> line;
    if (const auto frame = platform::ReadPng(png)) {
      for (int y = kBottomLineY; y < kBottomLineY + 8; ++y)
        for (int x = kInfoLeft; x < kInfoRight; ++x)
          line.push_back(frame->rgb[size_t(y) * 640 + x]);
    }
    return line;
  };
  const std::vector<uint32_t> as_red = own_line("play", "red");
  // Something is written there: the line's pixels are not all of one colour.
  ASSERT_FALSE(as_red.empty());
  ASSERT_NE(std::count(as_red.begin(), as_red.end(), as_red.front()), std::ssize(as_red));
  EXPECT_TRUE(own_line("play black 1", "black") == as_red) << "the engine's line at the bottom";
}

}  // namespace
