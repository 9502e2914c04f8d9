// What client mode's screen costs: the full redraw of the board side (a new game, a look), which
// has to stay far inside one 60 Hz frame, and a server line of the longest kept length printed at
// the bottom of a full pane, every segment scrolling the pane.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "images/load_image.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/panes.h"

namespace {

// Graphics open with the palette and the piece images, as client mode has them. The image files
// lie next to the program.
void EnterClientScreen() {
  static const bool entered = [] {
    platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    if (chdir(bin.c_str()) != 0) return false;
    int driver = platform::kDetectDriver, mode = 0;
    if (platform::InitGraph(driver, mode) != platform::GraphError::kOk) return false;
    ProgramPalette();
    images::LoadImage("tradchar.dat");
    return true;
  }();
  if (!entered) std::abort();
}

void BM_RedrawBoardWin(benchmark::State& state) {
  EnterClientScreen();
  CoordOn = int16_t(state.range(0));
  for (auto _ : state) {
    RedrawBoardWin();
    benchmark::ClobberMemory();
  }
  CoordOn = 0;
}
BENCHMARK(BM_RedrawBoardWin)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PrintLineWithScroll(benchmark::State& state) {
  EnterClientScreen();
  std::string line;
  while (line.size() < 179) line += "tell alice the quick brown fox jumps over the lazy dog ";
  line.resize(179);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PrintLine(line.c_str(), 24));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}
BENCHMARK(BM_PrintLineWithScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
