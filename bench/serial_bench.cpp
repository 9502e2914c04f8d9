// What the serial kit costs: a Pump while received bytes wait (the common case under a burst, run
// millions of times a second), and how fast bytes come through lc_icnt / lc_get from a pty that a
// writer thread keeps full, against the 11520 bytes a second of a 115200 bit/s line.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial.h"

namespace {

constexpr int kPort = 2;
constexpr double kLineBytesPerSecond = 115200.0 / 10;  // start, 8 data bits, stop

// A pty whose master a thread writes into until stopped; the kit has the slave as port 2.
class FullLine {
 public:
  FullLine() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    master_ = master;
    slave_ = slave;
    platform::SetLineSpec(kPort, ::ttyname(slave));
    opened_ = platform::comm_opn(kPort, 115200, platform::kParityNone, platform::kDataBits8,
                                 platform::kStopBits1, 4096, 2048, 1) == kPort;
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    writer_ = std::thread([this] {
      const std::vector<char> chunk(4096, 'x');
      while (!stop_) {
        if (::write(master_, chunk.data(), chunk.size()) > 0) continue;
        pollfd room{master_, POLLOUT, 0};
        ::poll(&room, 1, 10);
      }
    });
  }
  ~FullLine() {
    stop_ = true;
    writer_.join();
    platform::comm_close(kPort, 1);
    platform::SetLineSpec(kPort, "");
    ::close(master_);
    ::close(slave_);
  }
  bool opened() const { return opened_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  bool opened_ = false;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

void BM_PumpWhileBytesWait(benchmark::State& state) {
  FullLine line;
  if (!line.opened()) return state.SkipWithError("no pty");
  while (platform::lc_icnt(kPort) < 2048) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(platform::serial::Pump());
}
BENCHMARK(BM_PumpWhileBytesWait);

void BM_ReceiveByteByByte(benchmark::State& state) {
  FullLine line;
  if (!line.opened()) return state.SkipWithError("no pty");
  int64_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (platform::lc_icnt(kPort) > 0) {
      benchmark::DoNotOptimize(platform::lc_get(kPort));
      ++bytes;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(bytes);
  // How many times faster than the line delivers: the figure the targets are quoted in.
  state.counters["times_line_rate"] = bytes / elapsed.count() / kLineBytesPerSecond;
}
BENCHMARK(BM_ReceiveByteByByte);

}  // namespace

BENCHMARK_MAIN();
