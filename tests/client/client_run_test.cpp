// The real xjclient binary in client mode, headless, against the real practice server: a driver
// reads what the server says, keeps the position by the rules and answers with mouse clicks on the
// board, fed to the client's script as the game goes. The bytes the client sends, the final picture
// and the client's own state are checked against what the game came to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/graph2.h"
#include "client/colors.h"
#include "game/graph.h"
#include "images/load_image.h"
#include "platform/display.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/png_writer.h"
#include "platform/host.h"
#include "server/notation.h"
#include "server/position.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The pixel centre of a square while red is at the bottom.
int PointX(int file) {
  return 30 + 40 * file;
}
int PointY(int row) {
  return 50 + 40 * (9 - row);
}

// The client's letter for a piece of the server's position.
char Letter(qsrv::Piece piece) {
  if (!qsrv::IsPiece(piece)) return '.';
  static constexpr char kRed[] = {'.', 'R', 'N', 'M', 'G', 'K', 'C', 'P'};
  const char red = kRed[static_cast<int>(qsrv::KindOf(piece))];
  return qsrv::SideOf(piece) == qsrv::Side::kRed ? red : char(red - 'A' + 'a');
}

// What the game needs of a way to drive the client: keys in terminal mode, clicks on the board,
// and at the end a picture of the screen with the pointer out of the way.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual void StartGame() = 0;  // "play", Enter, F2
  virtual void Click(int x, int y) = 0;
  // The n-th picture of the same moment: a window may show the last move a frame late.
  virtual std::optional<platform::Frame> Picture(int n) = 0;
  virtual void Leave() = 0;  // ESC twice: client mode, then the program
};

// Runs the practice server under the client with both directions copied to files, plays red with
// random legal moves until the server reports a result, and checks what the game came to.
class ClientRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xjclientmode-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (pid_t pid : {pid_, xvfb_pid_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (!HasFailure()) fs::remove_all(dir_);
  }

  std::string Line() const {
    return "exec:tee '" + (dir_ / "sent").string() + "' | '" XJ_BIN_DIR "/qsrv' --stdio | tee '" +
           (dir_ / "received").string() + "'";
  }

  // Starts `argv` in the programs' folder (the data files are there), output to files.
  pid_t Spawn(const std::vector<std::string>& argv, const std::string& display = "") {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(XJ_BIN_DIR) != 0) ::_exit(127);
      if (!display.empty()) {
        ::setenv("DISPLAY", display.c_str(), 1);
        // A sanitizer build reports what SDL's system libraries keep until exit; those are not
        // ours.
        ::setenv("LSAN_OPTIONS",
                 "suppressions=" XJ_SOURCE_DIR
                 "/tests/platform/sdl/sdl_lsan.supp:print_suppressions=0",
                 1);
      }
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    return pid;
  }

  // The server's complete lines so far, CR LF taken off.
  std::vector<std::string> ServerLines() {
    const std::string text = ReadFile(dir_ / "received");
    std::vector<std::string> lines;
    std::istringstream in(text.substr(0, text.rfind('\n') + 1));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  int WaitForExit(pid_t& pid) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  void PlayGame(Driver& driver);

  fs::path dir_;
  pid_t pid_ = -1;
  pid_t xvfb_pid_ = -1;
  int moves_ = 0;  // moves the server reported in the game played
};

// The board window of `position` as the client draws it, red at the bottom, from the same images.
std::vector<uint32_t> ExpectedBoardWindow(const Board& position) {
  platform::InstallHost(std::make_unique<platform::HeadlessHost>());
  int driver = platform::kDetectDriver, mode = 0;
  EXPECT_EQ(platform::InitGraph(driver, mode), platform::GraphError::kOk);
  ProgramPalette();
  images::LoadImage(XJ_BIN_DIR "/tradchar.dat");
  board = position;
  red_bottom = 1;
  platform::SetViewPort(0, 0, 639, 479, true);
  platform::SetFillColor(SCREENC);
  platform::Bar(0, 0, 639, 479);
  CreateBoard();
  DrawBoardPieces(red_bottom);
  const platform::Frame frame = platform::ComposeFrame(false);
  images::ReleaseImages();
  platform::CloseGraph();
  std::vector<uint32_t> window;
  for (int y = 20; y <= 440; ++y)
    for (int x = 0; x <= 380; ++x) window.push_back(frame.rgb[size_t(y) * 640 + x]);
  return window;
}

void ClientRun::PlayGame(Driver& driver) {
  driver.StartGame();
  qsrv::Position pos = qsrv::Position::Initial();
  std::mt19937 pick(20261223);
  std::string expected_sent = "play\rset client on\r";
  std::string result;
  int moves_seen = 0;
  int created_seen = 0;
  bool awaiting_reply = false;
  size_t lines_read = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(200);
  while (result.empty() && Clock::now() < deadline) {
    const std::vector<std::string> lines = ServerLines();
    for (; lines_read < lines.size(); ++lines_read) {
      const std::vector<std::string> w = Words(lines[lines_read]);
      if (w.size() < 6 || w[0] != "Game") continue;
      if (w[5] == "created.") {
        ++created_seen;
      } else if (std::isdigit(static_cast<unsigned char>(w[5][0])) && w.size() >= 7) {
        const auto move = qsrv::ParseMoveText(w[6]);
        ASSERT_TRUE(move && pos.IsLegal(*move)) << lines[lines_read];
        qsrv::UndoInfo undo;
        pos.Make(*move, undo);
        ++moves_seen;
        if (pos.ToMove() == qsrv::Side::kRed) awaiting_reply = false;
      } else if (w[5] == "Red" || w[5] == "Black" || w[5] == "Both") {
        result = lines[lines_read];
      }
    }
    // The second creation line is the server's answer to client mode's "set client on".
    if (result.empty() && created_seen >= 2 && !awaiting_reply &&
        pos.ToMove() == qsrv::Side::kRed) {
      qsrv::MoveList legal;
      pos.LegalMoves(legal);
      ASSERT_GT(legal.Size(), 0);
      const qsrv::Move m = legal[int(pick() % unsigned(legal.Size()))];
      driver.Click(PointX(qsrv::FileOf(m.from)), PointY(qsrv::RowOf(m.from)));
      driver.Click(PointX(qsrv::FileOf(m.to)), PointY(qsrv::RowOf(m.to)));
      expected_sent += qsrv::MoveText(m) + "\r";
      awaiting_reply = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(result.empty()) << "no result after " << moves_seen << " moves";
  moves_ = moves_seen;
  std::printf("%d moves, %s\n", moves_seen, result.c_str());

  // The board shows the final position, pixel for pixel as the client draws pieces.
  Board final_board;
  for (int row = 0; row < 10; ++row)
    for (int file = 0; file < 9; ++file) final_board.array[row][file] = Letter(pos.At(file, row));
  const std::vector<uint32_t> expected = ExpectedBoardWindow(final_board);
  size_t differing = 0;
  for (int n = 0; n < 10; ++n) {
    const std::optional<platform::Frame> frame = driver.Picture(n);
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->width_px, 640);
    ASSERT_EQ(frame->height_px, 480);
    differing = 0;
    for (int y = 20, i = 0; y <= 440; ++y)
      for (int x = 0; x <= 380; ++x, ++i)
        differing += frame->rgb[size_t(y) * 640 + x] != expected[i];
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0u) << "after " << moves_seen << " moves, " << result;

  driver.Leave();
  ASSERT_EQ(WaitForExit(pid_), 0) << ReadFile(dir_ / "stderr");
  // Every move went out as the six characters of its squares; leaving sent "set verbose on".
  EXPECT_EQ(ReadFile(dir_ / "sent"), expected_sent + "set verbose on\r");
}

// The headless host, its script a FIFO written as the game goes.
class ScriptDriver : public Driver {
 public:
  explicit ScriptDriver(const fs::path& dir) : dir_(dir) {}
  ~ScriptDriver() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Open() { fd_ = ::open((dir_ / "script").c_str(), O_WRONLY); }
  void Say(const std::string& commands) {
    ASSERT_EQ(::write(fd_, commands.data(), commands.size()), ssize_t(commands.size()));
  }
  void StartGame() override { Say("idle 300\ntype play\nkey ENTER\nidle 300\nkey F2\n"); }
  void Click(int x, int y) override {
    Say("click left " + std::to_string(x) + " " + std::to_string(y) + "\n");
  }
  std::optional<platform::Frame> Picture(int n) override {
    const fs::path png = dir_ / ("final" + std::to_string(n) + ".png");
    Say("idle 500\nmove 600 300\nidle 100\nstate " + (dir_ / "state.json").string() + "\npng " +
        png.string() + "\n");
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(png) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return platform::ReadPng(png.string());
  }
  void Leave() override {
    Say("key ESC\nidle 300\nkey ESC\n");
    ::close(fd_);
    fd_ = -1;
  }

 private:
  fs::path dir_;
  int fd_ = -1;
};

TEST_F(ClientRun, PlaysAWholeGameAgainstTheEngineWithTheMouse) {
  ASSERT_EQ(::mkfifo((dir_ / "script").c_str(), 0600), 0);
  pid_ = Spawn({XJ_BIN_DIR "/xjclient", "--headless", "--timeout", "240", "--script",
                (dir_ / "script").string(), "--line", Line()});
  ScriptDriver driver(dir_);
  driver.Open();
  PlayGame(driver);
  if (HasFatalFailure()) return;

  // One bell for every move reported; the pointer where the script left it, shown.
  const std::string json = ReadFile(dir_ / "state.json");
  EXPECT_NE(json.find("\"mode\": \"graphics\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"bells\": " + std::to_string(moves_) + "}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"pointer\": {\"x\": 600, \"y\": 300, \"shown\": true}"), std::string::npos)
      << json;
}

// The real window under Xvfb, typed into and clicked with xdotool, captured with xwd.
class WindowDriver : public Driver {
 public:
  WindowDriver(const fs::path& dir, std::string display, std::string window)
      : dir_(dir), display_(std::move(display)), window_(std::move(window)) {}
  void StartGame() override {
    Xdotool("windowfocus --sync " + window_);
    Xdotool("type --delay 30 play");
    Xdotool("key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdotool("key F2");
  }
  void Click(int x, int y) override {
    Xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
            " click 1");
  }
  std::optional<platform::Frame> Picture(int) override {
    Xdotool("mousemove --window " + window_ + " 600 300");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string png = (dir_ / "window.png").string();
    Run("xwd -silent -id " + window_ + " | convert xwd:- png:'" + png + "'");
    return platform::ReadPng(png);
  }
  void Leave() override {
    Xdotool("key Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdotool("key Escape");
  }

 private:
  void Run(const std::string& command) {
    const std::string line = "DISPLAY=" + display_ + " " + command + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << command;
  }
  void Xdotool(const std::string& args) { Run("xdotool " + args); }

  fs::path dir_;
  std::string display_;
  std::string window_;
};

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST_F(ClientRun, PlaysAWholeGameInTheRealWindow) {
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
    if (Output(std::string("command -v ") + tool).empty()) GTEST_SKIP() << tool << " is missing";
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  xvfb_pid_ = ::fork();
  if (xvfb_pid_ == 0) {
    ::dup2(fds[1], 3);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char number[16] = {};
  ASSERT_GT(::read(fds[0], number, sizeof number - 1), 0);
  ::close(fds[0]);
  const std::string display = ":" + Output(std::string("echo ") + number);

  pid_ = Spawn({XJ_BIN_DIR "/xjclient", "--scale", "1", "--line", Line()}, display);
  std::string window;
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = Output("DISPLAY=" + display +
                    " xdotool search --onlyvisible --name '^xjclient$' 2>/dev/null | head -1");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(window.empty()) << ReadFile(dir_ / "stderr");
  WindowDriver driver(dir_, display, window);
  PlayGame(driver);
}

}  // namespace
