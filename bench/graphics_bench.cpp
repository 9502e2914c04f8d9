// What the graphics library costs per operation: a flood fill of the whole board window, a piece
// put, a line of stroked text, and the full redraw of a board (fill, 30 lines, 32 pieces), which
// has to stay far inside one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/graphics/graphics.h"

namespace {

using platform::PutMode;

void OpenGraphics() {
  platform::CloseGraph();
  int driver = platform::kDetectDriver, mode = 0;
  platform::InitGraph(driver, mode);
}

std::vector<uint8_t> MakePiece() {
  platform::SetColor(13);
  platform::Circle(600, 400, 17);
  platform::SetFillColor(13);
  platform::FloodFill(600, 400, 13);
  std::vector<uint8_t> piece(platform::ImageSize(583, 383, 617, 417));
  platform::GetImage(583, 383, 617, 417, piece.data());
  return piece;
}

void DrawGrid() {
  platform::SetColor(0);
  for (int i = 0; i < 10; ++i) platform::Line(30, 50 + 40 * i, 350, 50 + 40 * i);
  for (int i = 1; i < 8; ++i) {
    platform::Line(30 + 40 * i, 50, 30 + 40 * i, 210);
    platform::Line(30 + 40 * i, 410, 30 + 40 * i, 250);
  }
  platform::Line(30, 50, 30, 410);
  platform::Line(350, 50, 350, 410);
  platform::Line(150, 50, 230, 130);
  platform::Line(230, 50, 150, 130);
  platform::Line(150, 410, 230, 330);
  platform::Line(230, 410, 150, 330);
}

void BM_FloodFillBoardWindow(benchmark::State& state) {
  OpenGraphics();
  platform::SetColor(1);
  platform::Rectangle(0, 20, 380, 440);
  DrawGrid();
  // The fill colour alternates so that every fill has the whole window to paint again.
  int fill = 2;
  for (auto _ : state) {
    platform::SetFillColor(fill);
    platform::FloodFill(30, 50, 1);
    fill = fill == 2 ? 3 : 2;
  }
  state.SetItemsProcessed(state.iterations() * 379 * 419);
}
BENCHMARK(BM_FloodFillBoardWindow)->Unit(benchmark::kMicrosecond);

void BM_PutPiece(benchmark::State& state) {
  OpenGraphics();
  const std::vector<uint8_t> piece = MakePiece();
  for (auto _ : state) platform::PutImage(173, 394, piece.data(), PutMode::kOr);
}
BENCHMARK(BM_PutPiece)->Unit(benchmark::kMicrosecond);

void BM_StrokedLineOf40(benchmark::State& state) {
  OpenGraphics();
  platform::SetViewPort(385, 16, 639, 418, true);
  platform::SetTextStyle(platform::TextFont::kStroked, 0);
  platform::SetUserCharSize(1, 1, 3, 2);
  const char* line = "GAME 12: Red (1800) vs Black (1750) 5 10";  // 40
  for (auto _ : state) platform::OutTextXY(0, 0, line);
}
BENCHMARK(BM_StrokedLineOf40)->Unit(benchmark::kMicrosecond);

void BM_BoardRedraw(benchmark::State& state) {
  OpenGraphics();
  const std::vector<uint8_t> piece = MakePiece();
  for (auto _ : state) {
    platform::SetFillColor(2);
    platform::Bar(0, 0, 380, 479);
    platform::SetColor(1);
    platform::Rectangle(0, 20, 380, 440);
    platform::SetFillColor(1);
    platform::FloodFill(30, 50, 1);
    DrawGrid();
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 16; ++i) {
        const int x = 30 + 40 * (i % 9), y = side ? 50 + 40 * (i / 9) : 410 - 40 * (i / 9);
        platform::PutImage(x - 17, y - 16, piece.data(), PutMode::kOr);
      }
    }
  }
}
BENCHMARK(BM_BoardRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
