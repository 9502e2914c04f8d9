// How fast terminal mode works off received text: the loop's passes (key test, received count, the
// bytes taken, shown in the server area) over a pty that a writer thread keeps full, a byte a pass
// and as the loop takes them, against the 11520 bytes a second of a 115200 bit/s line.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "core/xj_config.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/serial/serial.h"
#include "shell/terminal_keys.h"
#include "shell/terminal_screen.h"

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10;  // start, 8 data bits, stop

std::string ServerText() {
  std::string text;
  for (int i = 0; text.size() < 64 * 1024; ++i) {
    text += "Game " + std::to_string(i) +
            " alice - bob 12 H2-E2 1795 1800\r\n\tobserve: a longer line of server text that "
            "wraps around the right edge of the eighty columns of the server area\r\n";
  }
  return text;
}

// Runs `pass` (one pass of a loop, returning the bytes it took) over a pty that a writer thread
// keeps full, and reports the bytes a second.
template <typename Pass>
void ReceiveOverAPty(benchmark::State& state, Pass pass) {
  int master = -1, slave = -1;
  char name[128];
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  ::close(slave);
  port = 2;
  platform::SetLineSpec(port, name);
  platform::comm_opn(port, 38400, 0, 3, 0, 4096, 2048, 1);
  InitFullScreen();
  const std::string text = ServerText();
  std::atomic<bool> stop{false};
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::thread writer([&] {
    size_t at = 0;
    while (!stop) {
      const ssize_t n = ::write(master, text.data() + at, text.size() - at);
      if (n > 0) {
        at = (at + size_t(n)) % text.size();
      } else if (errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      } else {
        break;
      }
    }
  });
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4096;) i += pass();
    bytes += 4096;
  }
  stop = true;
  writer.join();
  platform::comm_close(port, 0);
  ::close(master);
  state.SetBytesProcessed(bytes);
  state.counters["x_line_rate"] =
      benchmark::Counter(double(bytes) / kLineBytesPerSecond, benchmark::Counter::kIsRate);
}

// A byte a pass, each shown on its own.
void BM_TerminalReceive(benchmark::State& state) {
  ReceiveOverAPty(state, [] {
    (void)platform::KeyWaiting();
    if (platform::lc_icnt(port) == 0) return 0;
    HandleIncomingData(static_cast<uint8_t>(platform::lc_get(port)));
    return 1;
  });
}
BENCHMARK(BM_TerminalReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

// As terminal mode's loop takes them: the bytes of the passes without a look in between shown in
// one go.
void BM_TerminalReceiveBursts(benchmark::State& state) {
  ReceiveOverAPty(state, [] {
    (void)platform::KeyWaiting();
    const int waiting = platform::lc_icnt(port);
    if (waiting == 0) return 0;
    HandleIncomingBurst();
    // What is left, counted without a poll bringing more.
    return waiting - (platform::serial::AnyReceived() ? platform::lc_icnt(port) : 0);
  });
}
BENCHMARK(BM_TerminalReceiveBursts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
