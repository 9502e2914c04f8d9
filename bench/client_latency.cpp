// How long client mode takes to show what the user and the server do: a left press on a piece to
// the selection mark in a presented frame, a received move line to the moved piece in a presented
// frame, and a key to its echo in a presented frame. The real client loop runs in this process on
// the headless host with the real clock, a pty as its line; the host stamps each stimulus and
// looks at every frame the loop presents. Each should take well under a frame (16 ms).
//
//   client_latency [--trials N]
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client_mode.h"
#include "core/xj_config.h"
#include "mouse/mouse.h"
#include "platform/console/keyboard.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/mousedrv/mousedrv.h"
#include "platform/mousedrv/pointer_input.h"
#include "platform/serial/serial.h"

namespace {

using Clock = std::chrono::steady_clock;

using platform::key::kBackspace, platform::key::kEsc;

// A rectangle of the screen, and its pixels as they are now.
struct Area {
  int left, top, right, bottom;
};
std::vector<uint8_t> PixelsOf(const platform::Display& display, const Area& a) {
  std::vector<uint8_t> pixels;
  for (int y = a.top; y <= a.bottom; ++y)
    for (int x = a.left; x <= a.right; ++x)
      pixels.push_back(display.pixels[size_t(y) * platform::kGraphicsWidthPx + x]);
  return pixels;
}

// Points of the board with red at the bottom, as the areas a piece or the mark covers there: A0,
// where a rook stands, and E2, where a cannon goes and from where it goes back.
constexpr int kA0X = 30, kA0Y = 410;
constexpr Area kA0 = {kA0X - 17, kA0Y - 16, kA0X + 17, kA0Y + 17};
constexpr Area kE2 = {190 - 17, 330 - 16, 190 + 17, 330 + 17};
// The start of the command pane, where the first typed character shows.
constexpr Area kEcho = {0, 468, 15, 479};

// One kind of stimulus: what to do, and how a presented frame shows it was done.
struct Trial {
  std::function<void()> act;
  std::function<bool(const platform::Display&)> shown;
};

struct Series {
  const char* name;
  std::vector<Trial> steps;  // repeated in turn
  std::vector<double> ms;
};

// A host that, once client mode stands, runs the trials one after another, each some time after
// the last frame, and ends client mode with ESC when all are done.
class TrialHost : public platform::HeadlessHost {
 public:
  TrialHost(int master, int trials) : master_(master), trials_(trials) {}

  void TakeEvents() override {
    HeadlessHost::TakeEvents();
    Drain();
    if (done_) return;
    const auto now = Clock::now();
    if (!ready_) {
      // The loop draws the start screen and says "set client on" before it runs; a game
      // created then gives the move lines a game to move in.
      if (sent_.find("set client on\r") == std::string::npos) return;
      Write("Game 1 red - black created. 0 - 1800 1800 10 1500 1500\r\n");
      // The hand comes to rest on the rook before it presses, as a user's does.
      platform::DeliverPointer({kA0X, kA0Y, 0});
      ready_ = true;
      next_at_ = now + std::chrono::milliseconds(300);
      return;
    }
    if (waiting_ || now < next_at_) return;
    Series& series = series_[current_];
    series.steps[series.ms.size() % series.steps.size()].act();
    started_ = Clock::now();
    waiting_ = true;
  }

  void Present(const platform::Display& display) override {
    if (!waiting_) return;
    Series& series = series_[current_];
    const Trial& step = series.steps[series.ms.size() % series.steps.size()];
    if (!step.shown(display)) return;
    series.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started_).count());
    waiting_ = false;
    // A user's next action comes later than the next frame; so does the server's next move.
    next_at_ = Clock::now() + std::chrono::milliseconds(25);
    if (int(series.ms.size()) == trials_ && ++current_ == series_.size()) {
      done_ = true;
      platform::PushKey(kEsc);
    }
  }

  // The next trial is due at a time of this host's own: a wait ends by then.
  void Wait(const std::vector<int>& fds, int timeout_ms) override {
    if (!done_ && !waiting_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_at_ - Clock::now());
      timeout_ms = std::min(timeout_ms, ready_ ? std::max(0, int(left.count())) : 1);
    }
    HeadlessHost::Wait(fds, timeout_ms);
  }

  void AddSeries(Series series) { series_.push_back(std::move(series)); }
  const std::vector<Series>& series() const { return series_; }
  bool done() const { return done_; }
  void Write(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::exit(1);
  }

 private:
  void Drain() {
    char buffer[256];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
      sent_.append(buffer, size_t(n));
  }

  int master_;
  int trials_;
  std::vector<Series> series_;
  size_t current_ = 0;
  bool ready_ = false, waiting_ = false, done_ = false;
  Clock::time_point started_, next_at_;
  std::string sent_;
};

void Report(const Series& series) {
  std::vector<double> ms = series.ms;
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2], worst = ms.back();
  const double p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  std::printf("%-32s %4zu trials: median %.3f ms, 99%% %.3f ms, worst %.3f ms\n", series.name,
              ms.size(), median, p99, worst);
}

}  // namespace

int main(int argc, char** argv) {
  int trials = 200;
  if (argc == 3 && std::string(argv[1]) == "--trials") trials = std::max(1, std::atoi(argv[2]));
  // The data files lie next to the programs.
  std::filesystem::current_path(std::filesystem::read_symlink("/proc/self/exe").parent_path());

  int master = -1, slave = -1;
  char name[128];
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
  ::close(slave);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  port = 2;
  platform::SetLineSpec(port, name);
  if (platform::comm_opn(port, 9600, 0, 3, 0, 4096, 2048, 1) != port) return 1;

  auto owned = std::make_unique<TrialHost>(master, trials);
  TrialHost& host = *owned;
  platform::InstallHost(std::move(owned));
  platform::mousedrv::SetDeviceAttached(true);
  mouse.Restart();

  // Each series: something appears in an area, then goes again; a frame shows each when the
  // area differs from, then equals again, what it held before.
  static std::vector<uint8_t> before;
  auto appears = [](Area area, std::function<void()> act) {
    return Trial{[area, act] {
                   before = PixelsOf(platform::TheDisplay(), area);
                   act();
                 },
                 [area](const platform::Display& d) { return PixelsOf(d, area) != before; }};
  };
  auto goes = [](Area area, std::function<void()> act) {
    return Trial{act, [area](const platform::Display& d) { return PixelsOf(d, area) == before; }};
  };
  auto press_a0 = [] {
    platform::DeliverPointer({kA0X, kA0Y, 1});
    platform::DeliverPointer({kA0X, kA0Y, 0});
  };
  // The second press on the same point sends "A0-A0" (which nobody answers) and takes the mark
  // away.
  host.AddSeries({"press to mark", {appears(kA0, press_a0), goes(kA0, press_a0)}, {}});
  int move_number = 0;
  auto move = [&host, &move_number](const char* text) {
    return [&host, &move_number, text] {
      host.Write("Game 1 red - black " + std::to_string(++move_number) + " " + text +
                 " 1799 1800\r\n");
    };
  };
  host.AddSeries(
      {"move line to moved piece", {appears(kE2, move("H2-E2")), goes(kE2, move("E2-H2"))}, {}});
  host.AddSeries({"key to echo",
                  {appears(kEcho, [] { platform::PushKey('W'); }),
                   goes(kEcho, [] { platform::PushKey(kBackspace); })},
                  {}});

  Client();
  if (!host.done()) {
    std::fprintf(stderr, "client_latency: client mode ended before the trials did\n");
    return 1;
  }
  for (const Series& series : host.series()) Report(series);
  return 0;
}
