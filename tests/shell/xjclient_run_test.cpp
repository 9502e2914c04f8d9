// The real xjclient binary, headless, with a script and a peer on an exec: line: the bytes the peer
// receives, the screen written, and the exits of every failure path.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/loopback_listener.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;
  std::string out, err;
};

class XjclientRun : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream file(dir_ / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Runs xjclient with `args` in the test's directory; `env` comes before it (env's arguments).
  RunResult Xjclient(const std::string& args, const std::string& env = "") {
    const std::string command = "cd '" + dir_.string() + "' && env " + env +
                                " " XJ_BIN_DIR "/xjclient " + args +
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

  test_support::ScratchDir scratch_{"xjrun"};
  const fs::path& dir_ = scratch_.path();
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

// Client mode's data files are looked for in the current folder, then beside the program, then in
// the installed folder beside that; without them F2 says what is missing and terminal mode goes on.
TEST_F(XjclientRun, DataFilesAreFoundBesideTheProgramOrSaidMissing) {
  Write("peer.sh", "exec cat > got.bin\n");
  Write("script", "idle 300\nkey F2\nidle 300\nscreen after.txt\nkey ESC\nwait 300\nkey ESC\n");
  fs::create_directories(dir_ / "bin");
  fs::copy_file(fs::path(XJ_BIN_DIR) / "xjclient", dir_ / "bin" / "xjclient");
  const std::string copy = (dir_ / "bin" / "xjclient").string();
  auto run = [&] {
    const std::string command = "cd '" + dir_.string() + "' && '" + copy +
                                "' --script script --line 'exec:sh peer.sh' >stdout.txt "
                                "2>stderr.txt </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };

  EXPECT_EQ(run(), 0) << Read("stderr.txt");
  const std::string said = "cannot find tradchar.dat (looked in ., " + (dir_ / "bin").string() +
                           ", " + (dir_ / "share" / "xjclient").string() + ")";
  EXPECT_EQ(Read("stderr.txt"), "xjclient: " + said + "\n");
  EXPECT_EQ(ScreenLine(Read("after.txt"), 3), ("! " + said).substr(0, 80)) << Read("after.txt");
  EXPECT_EQ(Read("got.bin"), "");  // client mode was not entered

  fs::create_directories(dir_ / "share" / "xjclient");
  for (const char* data : {"tradchar.dat", "box.dat"})
    fs::copy_file(fs::path(XJ_BIN_DIR) / data, dir_ / "share" / "xjclient" / data);
  EXPECT_EQ(run(), 0) << Read("stderr.txt");
  EXPECT_EQ(Read("stderr.txt"), "");
  EXPECT_EQ(Read("got.bin"), "set client on\rset verbose on\r");
}

// A game followed that could not be saved makes the run a failure; a PGN file that is not a file is
// refused before anything is shown.
TEST_F(XjclientRun, APgnSaveThatFailedEndsWithStatus1) {
  // The game comes once client mode has said "set client on".
  Write(
      "peer.sh",
      "head -c 14 >/dev/null; printf 'Game 1 red - black created. 0 - 900 900 10 1650 1720\\r\\n'; "
      "exec cat >/dev/null\n");
  Write("script", "idle 300\nkey F2\nidle 500\nkey ESC\nwait 200\nkey ESC\n");
  for (const char* data : {"tradchar.dat", "box.dat"})
    fs::create_symlink(fs::path(XJ_BIN_DIR) / data, dir_ / data);
  RunResult run = Xjclient("--script script --line 'exec:sh peer.sh' --pgn 'no folder/games.pgn'");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot save the game in no folder/games.pgn"), std::string::npos)
      << run.err;
  run = Xjclient("--script script --line 'exec:sh peer.sh' --pgn games.pgn");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Read("games.pgn").find("[Red \"red\"]"), std::string::npos);

  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  run = Xjclient("--headless --line exec:cat --pgn fifo");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: cannot save games in fifo: a FIFO, not a regular file\n");
}

// A server that goes away in client mode: the loss is said, the line opened again a second later,
// and the server that answers hears "set client on" again.
TEST_F(XjclientRun, AServerThatGoesAwayIsSaidAndReconnectedInClientMode) {
  const test_support::LoopbackListener listener;
  const std::string& address = listener.address();
  for (const char* data : {"tradchar.dat", "box.dat"})
    fs::create_symlink(fs::path(XJ_BIN_DIR) / data, dir_ / data);
  Write("script", "idle 300\nkey F2\nwait 4000\nkey ESC\nwait 300\nkey ESC\n");
  const std::string command =
      "cd '" + dir_.string() +
      "' && { " XJ_BIN_DIR "/xjclient --script script --line tcp:" + address +
      " >stdout.txt 2>stderr.txt </dev/null; echo $? > status; } &";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // Everything the connection brings until `wanted` has come (or a few seconds have passed).
  auto read_until = [](int fd, const std::string& wanted) {
    std::string got;
    for (int waited_ms = 0; got.find(wanted) == std::string::npos && waited_ms < 8000;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        waited_ms += 100;
        continue;
      }
      char buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  };
  auto accept_one = [&listener] { return listener.Accept(10'000); };
  const int first = accept_one();
  ASSERT_GE(first, 0);
  EXPECT_NE(read_until(first, "set client on\r").find("set client on\r"), std::string::npos);
  ::close(first);
  const int second = accept_one();
  ASSERT_GE(second, 0);
  EXPECT_EQ(read_until(second, "set client on\r"), "set client on\r");
  for (int waited_ms = 0; !fs::exists(dir_ / "status") && waited_ms < 15'000; waited_ms += 100)
    ::usleep(100'000);
  ::close(second);
  EXPECT_EQ(Read("status"), "0\n");
  const std::string err = Read("stderr.txt");
  EXPECT_NE(err.find("failed"), std::string::npos) << err;
  EXPECT_NE(err.find("is open again"), std::string::npos) << err;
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

// A TCP address where nobody listens: a port the OS handed out and took back.
std::string RefusingAddress() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// The configuration and the port come before the host: on a machine without a display they get
// their own messages, and a port that cannot be opened says why on the line after the old one.
TEST_F(XjclientRun, FailuresEndBeforeAnythingIsDrawn) {
  static constexpr const char* kFolder = "(a folder)";
  struct Case {
    const char* config;  // nullptr: no xj.cfg
    std::string args;
    int status;
    const char* out;
    std::string err;
  };
  const std::string refusing = RefusingAddress();
  const Case cases[] = {
      {"2 9600 n 8", "--headless", 1, "Error: unsupported parity state\n", ""},
      {"7 9600 N 8", "--headless", 1, "Error: unsupported comm port\n", ""},
      {"2 9600 n 8", "", 1, "Error: unsupported parity state\n", ""},
      {kFolder, "--headless", 1, "Error: xj.cfg is a folder\n", ""},
      // A line that is no device needs no serial settings: the file is said and passed over.
      {"2 9600 n 8", "--line tcp:" + refusing, 1, "",
       "xjclient: ignoring xj.cfg, which this line does not need: Error: unsupported parity "
       "state\nUnable to access port 2\nxjclient: cannot connect to the server at " +
           refusing + ": Connection refused\n"},
      {kFolder, "--line exec:cat", 1, "",
       "xjclient: ignoring xj.cfg, which this line does not need: Error: xj.cfg is a folder\n"
       "xjclient: no display to open a window on (use --headless to run without one)\n"},
      {nullptr, "--headless --line /nonexistent/tty", 1, "",
       "Unable to access port 2\nxjclient: /nonexistent/tty: No such file or directory\n"},
      {"1 9600 N 8", "--line /nonexistent/tty", 1, "",
       "Unable to access port 1\nxjclient: /nonexistent/tty: No such file or directory\n"},
      {nullptr, "--line /dev/null", 1, "",
       "Unable to access port 2\nxjclient: /dev/null: not a terminal device\n"},
      {"2 1 N 8", "--line /dev/null", 1, "",
       "Unable to access port 2\nxjclient: no line speed for 1 bit/s (the UART's divisor, 115200 / "
       "speed, must be 1 to 65535)\n"},
      {nullptr, "--line tcp:" + refusing, 1, "",
       "Unable to access port 2\nxjclient: cannot connect to the server at " + refusing +
           ": Connection refused\n"},
      {nullptr, "--line tls:" + refusing, 1, "",
       "Unable to access port 2\nxjclient: cannot connect to the server at " + refusing +
           " over TLS: Connection refused\n"},
      {nullptr, "--line exec:", 1, "", "Unable to access port 2\nxjclient: exec: no command\n"},
      {nullptr, "--line exec:cat", 1, "",
       "xjclient: no display to open a window on (use --headless to run without one)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(dir_ / "xj.cfg");
    if (c.config == kFolder) {
      fs::create_directory(dir_ / "xj.cfg");
    } else if (c.config != nullptr) {
      Write("xj.cfg", c.config);
    }
    const RunResult run = Xjclient(c.args, "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// The first run on a machine without the configured serial port: the old two lines, then the ways
// to a server that need no port. Whatever the device's trouble here (none there, no UART behind it,
// no permission), the reason is the system's.
TEST_F(XjclientRun, APortThatCannotBeOpenedWithoutALineSaysHowToReachAServer) {
  const RunResult run = Xjclient("", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  if (run.status != 1 || !run.err.starts_with("Unable to access port 2\n"))
    GTEST_SKIP() << "this machine's /dev/ttyS1 opens: " << run.err;
  const std::string first = "Unable to access port 2\nxjclient: /dev/ttyS1: ";
  const std::string hint =
      "\nxjclient: to try the practice server, run xjclient --practice; to name a server, "
      "xjclient --line tcp:HOST:PORT\n";
  EXPECT_TRUE(run.err.starts_with(first)) << run.err;
  EXPECT_TRUE(run.err.ends_with(hint)) << run.err;
  // Three lines: the reason is one.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(XjclientRun, TerminationSignalEndsTheWayEscDoes) {
  Write("peer.sh", "trap '' HUP; echo $$ > peer.pid; exec cat > got.bin\n");
  // The signal comes once the line is open, however long a slow build takes to get there.
  const std::string command = "cd '" + dir_.string() +
                              "' && { " XJ_BIN_DIR
                              "/xjclient --headless --line 'exec:sh peer.sh' </dev/null & pid=$!; "
                              "for i in $(seq 100); do [ -s peer.pid ] && break; sleep 0.1; done; "
                              "sleep 0.2; kill -TERM $pid; wait $pid; }";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  // Ended through its usual way out, and its status says that a signal ended it.
  EXPECT_EQ(WEXITSTATUS(raw), 128 + SIGTERM);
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

// A script that cannot be read whole is a bad script, however it fails: a run without the commands
// meant for it would only wait for its time limit.
TEST_F(XjclientRun, AScriptThatCannotBeReadIsRefused) {
  fs::create_directory(dir_ / "folder");
  const struct {
    const char* script;
    const char* err;
  } cases[] = {
      {"folder", "xjclient: the script folder is a folder\n"},
      {"missing", "xjclient: cannot read the script missing: No such file or directory\n"},
      // Opened as a file, but every read of it fails.
      {"/proc/self/mem", "xjclient: cannot read the script /proc/self/mem: Input/output error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult run =
        Xjclient(std::string("--script ") + c.script + " --timeout 5 --line exec:cat");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
  }
}

// A NUL typed is the PC's Ctrl+@, an extended key that terminal mode passes over; the key after it
// is typed, not taken for a scan code.
TEST_F(XjclientRun, ANulTypedDoesNotSwallowTheNextKey) {
  Write("peer.sh", "exec cat > got.bin\n");
  Write("script", std::string("type a\0b\nkey ENTER\nwait 500\nkey ESC\n", 36));
  const RunResult run = Xjclient("--script script --line 'exec:sh peer.sh'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("got.bin"), "ab\r");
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
