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

#include "core/record.h"
#include "images/load_image.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/png_writer.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "server/rules/notation.h"
#include "server/rules/pgn.h"
#include "server/rules/position.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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

// What the runs need of a way to drive the client: keys and text, presses on the screen, and
// pictures of the screen with the pointer out of the way.
enum class Key { kEnter, kF2, kF3, kEsc };
enum class Button { kLeft, kRight };

class Driver {
 public:
  virtual ~Driver() = default;
  virtual void Type(const std::string& text) = 0;
  virtual void Press(Key key) = 0;
  virtual void Click(int x, int y, Button button = Button::kLeft) = 0;
  // Until what the last keys and presses caused has been taken by the client.
  virtual void Settle() = 0;
  // Until the pointer stands at (x, y), where following a received move puts it. A driver whose
  // presses carry their own position has nothing to wait for.
  virtual void AwaitPointer(int /*x*/, int /*y*/) {}
  // The n-th picture of the same moment: a window may show the last move a frame late.
  virtual std::optional<platform::Frame> Picture(int n) = 0;
  // The end of the run: nothing more is said to the client.
  virtual void Close() {}

  void Leave() {  // ESC twice: client mode, then the program
    Press(Key::kEsc);
    Settle();
    Press(Key::kEsc);
    Close();
  }
  void Command(const std::string& line) {
    Type(line);
    Press(Key::kEnter);
  }
};

class ScriptDriver;
class WindowDriver;

// Runs the practice server under the client with both directions copied to files; the runs play a
// game against the engine, or watch an exhibition and step through a stored game, and check what
// the screen and the line came to.
class ClientRun : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    // Asked to go, the X server takes its lock file and socket with it; killed outright it
    // leaves them for the next server to trip over.
    if (xvfb_pid_ > 0) {
      ::kill(xvfb_pid_, SIGTERM);
      for (int i = 0; i < 200 && ::waitpid(xvfb_pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (::kill(xvfb_pid_, SIGKILL) == 0) ::waitpid(xvfb_pid_, nullptr, 0);
    }
  }

  std::string Line(const std::string& server_options = "") const {
    return "exec:tee '" + (dir_ / "sent").string() + "' | '" XJ_BIN_DIR "/qsrv' --stdio " +
           server_options + " | tee '" + (dir_ / "received").string() + "'";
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

  // The server's lines that arrived since the last call.
  std::vector<std::string> NewServerLines() {
    std::vector<std::string> lines = ServerLines();
    lines.erase(lines.begin(), lines.begin() + std::min(lines.size(), lines_read_));
    lines_read_ += lines.size();
    return lines;
  }

  void StartClientMode(Driver& driver) {
    driver.Settle();
    driver.Press(Key::kF2);
    driver.Settle();
  }
  void ExpectBoardShows(Driver& driver, const qsrv::Position& pos, const std::string& what);
  void PlayGame(Driver& driver);
  void ExpectGameSaved();
  void WatchAndLook(Driver& driver);
  std::unique_ptr<ScriptDriver> StartHeadless(const std::string& line,
                                              const std::vector<std::string>& more_args = {});
  std::unique_ptr<WindowDriver> StartInWindow(const std::string& line);
  void LeaveAndCheckExit(Driver& driver) {
    driver.Leave();
    ASSERT_EQ(WaitForExit(pid_), 0) << ReadFile(dir_ / "stderr");
  }

  test_support::ScratchDir scratch_{"xjclientmode"};
  const fs::path& dir_ = scratch_.path();
  pid_t pid_ = -1;
  pid_t xvfb_pid_ = -1;
  size_t lines_read_ = 0;
  int moves_ = 0;  // moves the server reported in the game played
  qsrv::Position final_ = qsrv::Position::Initial();  // where they led
  std::string result_;                                // the server's result line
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

// The board window shows `pos`, pixel for pixel as the client draws pieces, red at the bottom.
void ClientRun::ExpectBoardShows(Driver& driver, const qsrv::Position& pos,
                                 const std::string& what) {
  Board shown;
  for (int row = 0; row < 10; ++row)
    for (int file = 0; file < 9; ++file) shown.array[row][file] = Letter(pos.At(file, row));
  const std::vector<uint32_t> expected = ExpectedBoardWindow(shown);
  size_t differing = 0;
  for (int n = 0; n < 10; ++n) {
    const std::optional<platform::Frame> frame = driver.Picture(n);
    ASSERT_TRUE(frame.has_value()) << what;
    ASSERT_EQ(frame->width_px, 640);
    ASSERT_EQ(frame->height_px, 480);
    differing = 0;
    for (int y = 20, i = 0; y <= 440; ++y)
      for (int x = 0; x <= 380; ++x, ++i)
        differing += frame->rgb[size_t(y) * 640 + x] != expected[i];
    if (differing == 0) break;
  }
  EXPECT_EQ(differing, 0u) << what;
}

// Plays red with random legal moves until the server reports a result.
void ClientRun::PlayGame(Driver& driver) {
  driver.Settle();
  driver.Command("play");
  StartClientMode(driver);
  qsrv::Position pos = qsrv::Position::Initial();
  std::mt19937 pick(20261223);
  std::string expected_sent = "play\rset client on\r";
  std::string result;
  int moves_seen = 0;
  int created_seen = 0;
  bool awaiting_reply = false;
  int follow_x = -1, follow_y = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(200);
  while (result.empty() && Clock::now() < deadline) {
    for (const std::string& line : NewServerLines()) {
      const std::vector<std::string> w = Words(line);
      if (w.size() < 6 || w[0] != "Game") continue;
      if (w[5] == "created.") {
        ++created_seen;
      } else if (std::isdigit(static_cast<unsigned char>(w[5][0])) && w.size() >= 7) {
        const auto move = qsrv::ParseMoveText(w[6]);
        ASSERT_TRUE(move && pos.IsLegal(*move)) << line;
        qsrv::UndoInfo undo;
        pos.Make(*move, undo);
        ++moves_seen;
        if (pos.ToMove() == qsrv::Side::kRed) {
          awaiting_reply = false;
          // The pointer follows each move received to the piece moved.
          follow_x = xabs(char('A' + qsrv::FileOf(move->to))) + 8;
          follow_y = yabs(int16_t(qsrv::RowOf(move->to))) + 8;
        }
      } else if (w[5] == "Red" || w[5] == "Black" || w[5] == "Both") {
        result = line;
      }
    }
    // The second creation line is the server's answer to client mode's "set client on".
    if (result.empty() && created_seen >= 2 && !awaiting_reply &&
        pos.ToMove() == qsrv::Side::kRed) {
      qsrv::MoveList legal;
      pos.LegalMoves(legal);
      ASSERT_GT(legal.Size(), 0);
      const qsrv::Move m = legal[int(pick() % unsigned(legal.Size()))];
      if (follow_x >= 0) driver.AwaitPointer(follow_x, follow_y);
      driver.Click(PointX(qsrv::FileOf(m.from)), PointY(qsrv::RowOf(m.from)));
      driver.Click(PointX(qsrv::FileOf(m.to)), PointY(qsrv::RowOf(m.to)));
      expected_sent += qsrv::MoveText(m) + "\r";
      awaiting_reply = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(result.empty()) << "no result after " << moves_seen << " moves";
  moves_ = moves_seen;
  final_ = pos;
  result_ = result;
  std::printf("%d moves, %s\n", moves_seen, result.c_str());

  ExpectBoardShows(driver, pos, "after " + std::to_string(moves_seen) + " moves, " + result);
  LeaveAndCheckExit(driver);
  // Every move went out as the six characters of its squares; leaving sent "set verbose on".
  EXPECT_EQ(ReadFile(dir_ / "sent"), expected_sent + "set verbose on\r");
}

// The one game followed was saved (--pgn): its moves, replayed by the server's rules, reach the
// position the board showed at its end, and its result is the server's.
void ClientRun::ExpectGameSaved() {
  const std::string saved = ReadFile(dir_ / "games.pgn");
  const qsrv::PgnReport report = qsrv::ReadPgn(saved);
  EXPECT_EQ(report.rejected, 0);
  ASSERT_EQ(report.games.size(), 1u) << saved;
  EXPECT_EQ(int(report.games[0].moves.size()), moves_);
  qsrv::Position replayed = qsrv::Position::Initial();
  for (qsrv::Move m : report.games[0].moves) {
    qsrv::UndoInfo undo;
    replayed.Make(m, undo);
  }
  for (int row = 0; row < 10; ++row)
    for (int file = 0; file < 9; ++file)
      EXPECT_EQ(Letter(replayed.At(file, row)), Letter(final_.At(file, row)));
  const std::string winner = Words(result_).at(5);
  const char* tag = winner == "Red" ? "1-0" : winner == "Black" ? "0-1" : "1/2-1/2";
  EXPECT_NE(saved.find("[Result \"" + std::string(tag) + "\"]"), std::string::npos) << saved;
}

// Watches exhibition 1 from the middle to its result, then looks at stored game 3, steps back and
// forth through it with presses on the board, and ends look mode with F3.
void ClientRun::WatchAndLook(Driver& driver) {
  StartClientMode(driver);
  driver.Command("observe 1");
  // The positions of the game followed, after 0, 1, 2 ... moves.
  std::vector<qsrv::Position> positions;
  auto apply = [&](const std::string& text, const std::string& line) {
    const auto move = qsrv::ParseMoveText(text);
    ASSERT_TRUE(move && positions.back().IsLegal(*move)) << line;
    qsrv::Position next = positions.back();
    qsrv::UndoInfo undo;
    next.Make(*move, undo);
    positions.push_back(next);
  };
  std::string result;
  auto deadline = Clock::now() + std::chrono::seconds(120);
  while (result.empty() && Clock::now() < deadline) {
    for (const std::string& line : NewServerLines()) {
      const std::vector<std::string> w = Words(line);
      if (line.find(" added to observation list.") != std::string::npos) {
        positions.assign(1, qsrv::Position::Initial());
      } else if (w.size() == 2 && w[0].front() == '(' && !positions.empty()) {
        apply(w[1], line);  // the moves made before we came
      } else if (w.size() >= 7 && w[0] == "Game" && w[1] == "1" && !positions.empty()) {
        if (std::isdigit(static_cast<unsigned char>(w[5][0]))) apply(w[6], line);
        if (w[5] == "Red" || w[5] == "Black" || w[5] == "Both") result = line;
      }
      if (HasFatalFailure()) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(result.empty()) << "the exhibition did not end";
  std::printf("watched %zu moves, %s\n", positions.size() - 1, result.c_str());
  // The result leaves the final position on the board.
  ExpectBoardShows(driver, positions.back(), "the exhibition's end, " + result);
  moves_ = int(positions.size()) - 1;
  final_ = positions.back();
  result_ = result;

  driver.Command("look 3");
  positions.clear();
  // The stored game comes at once, in one go: it is whole when the line has been quiet a while.
  deadline = Clock::now() + std::chrono::seconds(30);
  auto quiet_since = Clock::now();
  while (Clock::now() < deadline &&
         (positions.size() < 2 || Clock::now() - quiet_since < std::chrono::seconds(1))) {
    for (const std::string& line : NewServerLines()) {
      quiet_since = Clock::now();
      const std::vector<std::string> w = Words(line);
      if (line.rfind("look: Game: ", 0) == 0) {
        positions.assign(1, qsrv::Position::Initial());
      } else if (w.size() == 2 && w[0].front() == '(' && !positions.empty()) {
        apply(w[1], line);
      }
      if (HasFatalFailure()) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const size_t last = positions.size() - 1;
  ASSERT_GT(last, 10u) << "the stored game did not come";
  ExpectBoardShows(driver, positions[last], "stored game 3 at its end");

  // Right presses on the board step back, left presses forwards.
  for (int i = 0; i < 5; ++i) driver.Click(200, 240, Button::kRight);
  driver.Settle();
  ExpectBoardShows(driver, positions[last - 5], "five moves back");
  for (int i = 0; i < 2; ++i) driver.Click(200, 240, Button::kLeft);
  driver.Settle();
  ExpectBoardShows(driver, positions[last - 3], "two moves forwards again");
  driver.Press(Key::kF3);
  driver.Settle();
  ExpectBoardShows(driver, qsrv::Position::Initial(), "look mode ended");

  LeaveAndCheckExit(driver);
  // Only what the user typed went out; no press on the board sent a move.
  EXPECT_EQ(ReadFile(dir_ / "sent"), "set client on\robserve 1\rlook 3\rset verbose on\r");
}

// The headless host, its script a FIFO written as the run goes.
class ScriptDriver : public Driver {
 public:
  explicit ScriptDriver(const fs::path& dir) : dir_(dir) {}
  ~ScriptDriver() override { Close(); }
  void Open() { fd_ = ::open((dir_ / "script").c_str(), O_WRONLY); }
  void Type(const std::string& text) override { Say("type " + text + "\n"); }
  void Press(Key key) override {
    static constexpr const char* kNames[] = {"ENTER", "F2", "F3", "ESC"};
    Say(std::string("key ") + kNames[static_cast<int>(key)] + "\n");
  }
  void Click(int x, int y, Button button) override {
    Say(std::string("click ") + (button == Button::kLeft ? "left " : "right ") + std::to_string(x) +
        " " + std::to_string(y) + "\n");
  }
  void Settle() override { Say("idle 300\n"); }
  std::optional<platform::Frame> Picture(int) override {
    const fs::path png = dir_ / ("picture" + std::to_string(pictures_++) + ".png");
    const fs::path state = dir_ / "state.json";
    Say("idle 500\nmove 600 300\nidle 100\nstate " + state.string() + ".part\npng " + png.string() +
        ".part\n");
    // The files are complete once both have been written; the host writes the state first.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(png.string() + ".part") && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::error_code ignored;
    fs::rename(state.string() + ".part", state, ignored);
    return platform::ReadPng(png.string() + ".part");
  }
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void Say(const std::string& commands) {
    ASSERT_EQ(::write(fd_, commands.data(), commands.size()), ssize_t(commands.size()));
  }

  fs::path dir_;
  int fd_ = -1;
  int pictures_ = 0;
};

// The real window under Xvfb, typed into and clicked with xdotool, captured with xwd.
class WindowDriver : public Driver {
 public:
  WindowDriver(const fs::path& dir, std::string display, std::string window)
      : dir_(dir), display_(std::move(display)), window_(std::move(window)) {
    Xdotool("windowfocus --sync " + window_);
  }
  void Type(const std::string& text) override { Xdotool("type --delay 30 '" + text + "'"); }
  void Press(Key key) override {
    static constexpr const char* kNames[] = {"Return", "F2", "F3", "Escape"};
    Xdotool(std::string("key ") + kNames[static_cast<int>(key)]);
  }
  void Click(int x, int y, Button button) override {
    Xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y) +
            (button == Button::kLeft ? " click 1" : " click 3"));
  }
  void Settle() override { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
  // The window's pointer is the X server's: a press sent before the client's warp to a received
  // move reaches the server would land where the warp put the pointer.
  void AwaitPointer(int x, int y) override {
    const std::string want = std::to_string(x) + " " + std::to_string(y);
    std::string at;
    for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
      at = Output("DISPLAY=" + display_ + " sh -c 'eval $(xdotool getmouselocation --shell); " +
                  "px=$X py=$Y; eval $(xdotool getwindowgeometry --shell " + window_ +
                  "); echo $((px - X)) $((py - Y))'");
      if (at == want) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the pointer is at " << at << ", not at the piece moved, " << want;
  }
  std::optional<platform::Frame> Picture(int) override {
    Xdotool("mousemove --window " + window_ + " 600 300");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string png = (dir_ / "window.png").string();
    Run("xwd -silent -id " + window_ + " | convert xwd:- png:'" + png + "'");
    return platform::ReadPng(png);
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

// The headless client with its script a FIFO, `line` its line.
std::unique_ptr<ScriptDriver> ClientRun::StartHeadless(const std::string& line,
                                                       const std::vector<std::string>& more_args) {
  EXPECT_EQ(::mkfifo((dir_ / "script").c_str(), 0600), 0);
  std::vector<std::string> args = {
      XJ_BIN_DIR "/xjclient",     "--headless", "--timeout", "240", "--script",
      (dir_ / "script").string(), "--line",     line};
  args.insert(args.end(), more_args.begin(), more_args.end());
  pid_ = Spawn(args);
  auto driver = std::make_unique<ScriptDriver>(dir_);
  driver->Open();
  return driver;
}

// What a window run needs that this machine lacks, if anything.
std::string MissingWindowTool() {
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"})
    if (Output(std::string("command -v ") + tool).empty()) return tool;
  return "";
}

// The client in a window of its own X server; null (and a failure) where that cannot start.
std::unique_ptr<WindowDriver> ClientRun::StartInWindow(const std::string& line) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  xvfb_pid_ = ::fork();
  if (xvfb_pid_ == 0) {
    ::dup2(fds[1], 3);
    const int err = ::open((dir_ / "xvfb.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  // The server writes its number and the line end apart, and dies if the second write finds the
  // pipe closed: the whole line is read.
  std::string number;
  char c = 0;
  while (number.size() < 16 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (c != '\n' || number.empty()) {
    ADD_FAILURE() << "Xvfb did not start";
    return nullptr;
  }
  const std::string display = ":" + number;

  pid_ = Spawn({XJ_BIN_DIR "/xjclient", "--scale", "1", "--line", line}, display);
  // A loaded machine can take seconds to start the X server's client and its window.
  std::string window;
  for (int i = 0; i < 300 && window.empty(); ++i) {
    window = Output("DISPLAY=" + display +
                    " xdotool search --onlyvisible --name '^xjclient$' 2>/dev/null | head -1");
    if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (window.empty()) {
    ADD_FAILURE() << "no window on " << display << ": " << ReadFile(dir_ / "stderr")
                  << "X server: " << ReadFile(dir_ / "xvfb.err");
    return nullptr;
  }
  return std::make_unique<WindowDriver>(dir_, display, window);
}

// Exhibitions that move every tenth of a second, so one is watched to its end within the run.
constexpr const char* kQuickExhibitions = "--exhibition-seconds 0.1";

TEST_F(ClientRun, PlaysAWholeGameAgainstTheEngineWithTheMouse) {
  auto driver = StartHeadless(Line(), {"--pgn", (dir_ / "games.pgn").string()});
  PlayGame(*driver);
  if (HasFatalFailure()) return;

  ExpectGameSaved();

  // One bell for every move reported; the pointer where the script left it, shown.
  const std::string json = ReadFile(dir_ / "state.json");
  EXPECT_NE(json.find("\"mode\": \"graphics\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"bells\": " + std::to_string(moves_) + "}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"pointer\": {\"x\": 600, \"y\": 300, \"shown\": true}"), std::string::npos)
      << json;
}

TEST_F(ClientRun, WatchesAnExhibitionAndStepsThroughAStoredGame) {
  auto driver = StartHeadless(Line(kQuickExhibitions), {"--pgn", (dir_ / "games.pgn").string()});
  WatchAndLook(*driver);
  if (HasFatalFailure()) return;
  // The stored game looked at is not a game followed.
  ExpectGameSaved();
}

TEST_F(ClientRun, PlaysAWholeGameInTheRealWindow) {
  if (const std::string tool = MissingWindowTool(); !tool.empty())
    GTEST_SKIP() << tool << " is missing";
  auto driver = StartInWindow(Line());
  if (driver) PlayGame(*driver);
}

TEST_F(ClientRun, WatchesAndStepsInTheRealWindow) {
  if (const std::string tool = MissingWindowTool(); !tool.empty())
    GTEST_SKIP() << tool << " is missing";
  auto driver = StartInWindow(Line(kQuickExhibitions));
  if (driver) WatchAndLook(*driver);
}

}  // namespace
