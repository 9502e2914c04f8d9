// What the game tracking tests share: a fixture with graphics open on the headless host, the piece
// images loaded, a pty standing for the line to the server, and client mode's starting picture; the
// game state reset for each test; and the pictures a board should show, drawn the way the board
// drawing draws them, to compare with the screen pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/kept_state.h"
#include "core/record.h"
#include "core/xj_config.h"
#include "game/clock.h"
#include "game/kept_state.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "images/load_image.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"
#include "platform/machine/poll.h"
#include "platform/serial/serial.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/kept_state.h"
#include "screen/layout.h"
#include "tests/support/pty_line.h"
#include "tests/support/screen_pixels.h"

namespace tracking_test {

using test_support::At;
using test_support::Pixels;
using test_support::Put;
using test_support::Region;

// The square (x, y) of `b`.
inline char& SquareOf(Board& b, char x, int16_t y) {
  return b.array[y][x - 'A'];
}

// The pixels one point takes: the rectangle a piece and the restoration cover.
struct PointBox {
  int left, top, right, bottom;
};
inline PointBox BoxOf(char x, int16_t y) {
  const int cx = xabs(x), cy = yabs(y);
  return {cx - RADIUS, cy - RADIUS, cx + RADIUS, cy + RADIUS + 1};
}

class TrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chdir(XJ_BIN_DIR), 0);
    auto host = std::make_unique<platform::HeadlessHost>();
    host_ = host.get();
    platform::InstallHost(std::move(host));
    ASSERT_TRUE(line_.Open());

    platform::CloseGraph();
    int driver = platform::kDetectDriver, mode = 0;
    ASSERT_EQ(platform::InitGraph(driver, mode), platform::GraphError::kOk);
    images::LoadImage("tradchar.dat");

    ResetGame();

    // Client mode's starting picture.
    platform::SetViewPort(0, 0, maxx, maxy, true);
    platform::SetFillColor(SCREENC);
    platform::Bar(0, 0, maxx, maxy);
    CreateBoard();
    InitPieces();
  }

  // The kept state of game tracking and the floors below as at program start, but the pointer
  // stays where it is.
  static void ResetGame() {
    core::ResetKeptState();
    screen::ResetKeptState();
    game::ResetKeptState();
    pMouseAction = MouseStay;
  }

  void TearDown() override {
    ClearGameNode();
    images::ReleaseImages();
    platform::CloseGraph();
    line_.Close();
    platform::InstallHost(nullptr);
  }

  // Everything sent on the line since the last call. The kit's own pump moves the bytes, without
  // Poll's waits for the host.
  std::string Sent() { return line_.Sent(test_support::PtyLine::Mover::kKitPump, 10); }

  int Bells() const { return host_->bells(); }

  // The board window as it should look showing `expected` in orientation `bottom`: an empty board
  // and the pieces over it. The screen is left as it was.
  static Pixels ExpectedBoard(const Board& expected, int16_t bottom) {
    const Pixels shown = Region(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
    platform::SetViewPort(0, 0, maxx, maxy, true);
    platform::SetFillColor(SCREENC);
    platform::Bar(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
    CreateBoard();
    for (int16_t y = 0; y < 10; ++y) {
      for (int x = 0; x < 9; ++x) {
        const char c = expected.array[y][x];
        if (c == '.') continue;
        const bool red = std::isupper(static_cast<unsigned char>(c)) != 0;
        // Written out rather than through the model's own turning helpers, which are under test.
        const char file = bottom ? char('A' + x) : char('I' - x);
        const int16_t row = bottom ? y : int16_t(9 - y);
        DrawPiece(GetType(char(std::toupper(static_cast<unsigned char>(c)))), red ? RED : BLACK,
                  file, row);
      }
    }
    Pixels out = Region(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
    Put(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2, shown);
    return out;
  }

  // The screen's board window against ExpectedBoard, point by point, naming the first points
  // that differ (in model squares).
  static void ExpectBoardShows(const Board& expected, int16_t bottom) {
    const Pixels want = ExpectedBoard(expected, bottom);
    const Pixels have = Region(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
    const int width = BoardWinX2 - BoardWinX1 + 1;
    std::string wrong;
    int differing = 0;
    for (size_t i = 0; i < have.size(); ++i) {
      if (have[i] == want[i]) continue;
      ++differing;
      const int px = BoardWinX1 + int(i) % width, py = BoardWinY1 + int(i) / width;
      // The point nearest the pixel, named as the model's square.
      const char file = char('A' + std::clamp((px - BDx + gw / 2) / gw, 0, 8));
      const int16_t row = int16_t(9 - std::clamp((py - BDy + gw / 2) / gw, 0, 9));
      const std::string square = {bottom ? file : char('A' + 'I' - file),
                                  char('0' + (bottom ? row : 9 - row))};
      if (wrong.find(square) == std::string::npos && wrong.size() < 60) wrong += square + " ";
    }
    EXPECT_EQ(differing, 0) << "pixels differ around " << wrong;
  }

  platform::HeadlessHost* host_ = nullptr;
  test_support::PtyLine line_;
};

}  // namespace tracking_test
