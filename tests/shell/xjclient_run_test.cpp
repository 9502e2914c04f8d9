// The real xjclient binary, headless, with a script and a peer on an exec: line: the bytes the peer
// receives, the screen written, and the exits of every failure path.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out, err;
};

class XjclientRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xjrun-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream file(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Runs xjclient with `args` in the test's directory.
  RunResult Xjclient(const std::string& args) {
    const std::string command = "cd '" + dir_.string() + "' && " XJ_BIN_DIR "/xjclient " + args +
                                " >stdout.txt 2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    RunResult run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Read("stdout.txt");
    run.err = Read("stderr.txt");
    return run;
  }
  std::string ScreenLine(const std::string& screen, int row) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 0; i < row; ++i) std::getline(in, line);
    return line;
  }

  fs::path dir_;
};

TEST_F(XjclientRun, TypesToThePeerAndShowsWhatItSends) {
  Write("peer.sh", "printf 'Welcome\\tto the peer\\r\\n'; exec cat > got.bin\n");
  Write("script",
        "# log in, look, go to client mode and back, and leave\n"
        "idle 1000\n"
        "screen first.txt\n"
        "type who are you\n"
        "key BACKSPACE\n"
        "key ENTER\n"
        "key F2\n"
        "key F5\n"
        "key ESC\n"
        "# time for the peer to store what it got before the line hangs up\n"
        "wait 700\n"
        "key ESC\n");
  // Client mode reads its piece images from the working directory.
  for (const char* data : {"tradchar.dat", "box.dat"})
    fs::create_symlink(fs::path(XJ_BIN_DIR) / data, dir_ / data);
  const RunResult run = Xjclient("--script script --line 'exec:sh peer.sh'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Read("got.bin"), "who are yo\rset client on\rset verbose on\r");
  const std::string screen = Read("first.txt");
  EXPECT_EQ(ScreenLine(screen, 1),
            "EXIT TO DOS: ESC         GO TO CLIENT MODE: F2" + std::string(34, ' '));
  EXPECT_EQ(ScreenLine(screen, 2),
            "You are in terminal mode. Press ESC to go back to main menu." + std::string(20, ' '));
  EXPECT_EQ(ScreenLine(screen, 3), "Welcome to the peer" + std::string(61, ' '));
  EXPECT_EQ(ScreenLine(screen, 25), std::string(80, ' '));
}

TEST_F(XjclientRun, PracticeServerPlaysAGameInTerminalMode) {
  // Quiet spans generous enough for a loaded machine: the server starts, then the engine thinks.
  Write("script",
        "idle 1000\n"
        "type play\n"
        "key ENTER\n"
        "idle 1000\n"
        "type h2e2\n"
        "key ENTER\n"
        "wait 300\n"
        "idle 1500\n"
        "screen game.txt\n"
        "key ESC\n");
  const RunResult run = Xjclient("--script script --practice");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string screen = Read("game.txt");
  // The server's answers as terminal mode shows them: the game, our move, then the engine's reply.
  const size_t created = screen.find(" guest - Engine2 created. 0 - 1800 1800 10 ");
  const size_t moved = screen.find(" guest - Engine2 1 H2-E2 ");
  const size_t replied = screen.find(" guest - Engine2 2 ");
  EXPECT_NE(created, std::string::npos) << screen;
  EXPECT_NE(moved, std::string::npos) << screen;
  EXPECT_NE(replied, std::string::npos) << screen;
  EXPECT_LT(created, moved);
  EXPECT_LT(moved, replied);
}

TEST_F(XjclientRun, FailuresEndBeforeAnythingIsDrawn) {
  struct Case {
    const char* config;  // nullptr: no xj.cfg
    const char* args;
    int status;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {"2 9600 n 8", "--headless", 1, "Error: unsupported parity state", ""},
      {"7 9600 N 8", "--headless", 1, "Error: unsupported comm port", ""},
      {nullptr, "--headless --line /nonexistent/tty", 1, "", "Unable to access port 2\n"},
      {"1 9600 N 8", "--headless --line /nonexistent/tty", 1, "", "Unable to access port 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir_ / "xj.cfg");
    if (c.config != nullptr) Write("xj.cfg", c.config);
    const RunResult run = Xjclient(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(XjclientRun, TerminationSignalEndsTheWayEscDoes) {
  Write("peer.sh", "trap '' HUP; echo $$ > peer.pid; exec cat > got.bin\n");
  const std::string command = "cd '" + dir_.string() +
                              "' && { " XJ_BIN_DIR
                              "/xjclient --headless --line 'exec:sh peer.sh' </dev/null & pid=$!; "
                              "sleep 0.5; kill -TERM $pid; wait $pid; }";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  // The line was closed on the way out: the peer has ended (it may wait as a zombie for an init
  // that does not reap) although it ignores the hang-up.
  std::string pid = Read("peer.pid");
  ASSERT_FALSE(pid.empty());
  pid.pop_back();
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string fields[3];
  stat >> fields[0] >> fields[1] >> fields[2];
  EXPECT_TRUE(!stat || fields[2] == "Z") << fields[2];
}

TEST_F(XjclientRun, CommandLineAndScriptErrors) {
  Write("bad-script", "wait 10\n\n# fine so far\nkey NOSUCHKEY\n");
  RunResult run = Xjclient("--script bad-script --line exec:cat");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "xjclient: bad-script line 4: key: unknown key \"NOSUCHKEY\"\n");

  run = Xjclient("--frobnicate");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("unknown option --frobnicate"), std::string::npos);
  EXPECT_NE(run.err.find("Usage: xjclient"), std::string::npos);

  run = Xjclient("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: xjclient", 0), 0u);

  Write("slow-script", "wait 100000\n");
  run = Xjclient("--script slow-script --timeout 1 --line exec:cat");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("stopped"), std::string::npos);

  Write("idle-script", "idle 500\n");
  run = Xjclient("--script idle-script --line 'exec:yes'");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("line 1"), std::string::npos);
}

}  // namespace
