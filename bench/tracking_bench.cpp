// What following a game costs: an observed game of 300 moves brought up to date as the line
// collector receives it, byte by byte (the game added, then 300 replay lines, each move drawn and
// the pointer traced onto it), which should stay under 10 ms; and one move line parsed and applied
// with the bell muted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/line_collector.h"
#include "core/record.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "images/load_image.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "server/rules/notation.h"
#include "server/rules/position.h"

namespace {

constexpr int kPlies = 300;

// The data files lie next to the programs.
void OpenClientScreen() {
  static const bool open = [] {
    std::filesystem::current_path(std::filesystem::read_symlink("/proc/self/exe").parent_path());
    platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    int driver = platform::kDetectDriver, mode = 0;
    platform::InitGraph(driver, mode);
    ProgramPalette();
    images::LoadImage("tradchar.dat");
    return true;
  }();
  (void)open;
}

// A game of legal moves, picked by a fixed sequence of numbers, that lasts `plies` moves.
std::vector<std::string> MakeGame(int plies) {
  for (uint32_t seed = 1;; ++seed) {
    qsrv::Position pos = qsrv::Position::Initial();
    std::vector<std::string> moves;
    uint32_t state = seed;
    while (int(moves.size()) < plies) {
      qsrv::MoveList legal;
      pos.LegalMoves(legal);
      if (legal.Size() == 0) break;
      state = state * 1664525u + 1013904223u;
      const qsrv::Move m = legal[int((state >> 8) % uint32_t(legal.Size()))];
      moves.push_back(qsrv::MoveText(m));
      qsrv::UndoInfo undo;
      pos.Make(m, undo);
    }
    if (int(moves.size()) == plies) return moves;
  }
}

void BM_ReplayObservedGame(benchmark::State& state) {
  OpenClientScreen();
  const std::vector<std::string> moves = MakeGame(kPlies);
  std::string bytes = "observe: Game 12 red - black added to observation list. " +
                      std::to_string(kPlies) + " " + moves.back() + " 900 800 10 1650 1720\r\n";
  for (int i = 0; i < kPlies; ++i) {
    bytes += "(" + std::to_string(i + 1) + ") " + moves[size_t(i)] + "\r\n";
  }
  pMouseAction = MouseFollow;
  for (auto _ : state) {
    for (char c : bytes) ClientMode(c);
  }
  if (gamehd == nullptr || gameptr == gamehd) state.SkipWithError("the replay was not followed");
  ClearGameNode();
  current_game = 0;
}
BENCHMARK(BM_ReplayObservedGame)->Unit(benchmark::kMillisecond);

// A move and its taking back, so that the record stays one node long; the counter is the time of
// one line.
void BM_MoveLine(benchmark::State& state) {
  OpenClientScreen();
  LineParse("Game 12 red - black created. 0 - 900 900 10 1650 1720");
  pBell = Mute;
  pMouseAction = MouseFollow;
  for (auto _ : state) {
    LineParse("Game 12 red - black 1 H2-E2 899 900");
    LineParse("Game 12 red - black 2 undo 899 899");
  }
  if (gameptr != gamehd) state.SkipWithError("the undo was not followed");
  state.counters["per_line"] = benchmark::Counter(
      double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  pBell = Ring;
  ClearGameNode();
  current_game = 0;
}
BENCHMARK(BM_MoveLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
