// What the tests of client mode's screen share: a fixture that enters graphics the way client mode
// does (the graphics object, the palette, the piece images) on the headless host, and whole-screen
// comparisons of what a function drew with a picture drawn another way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/kept_state.h"
#include "core/record.h"
#include "images/image_record.h"
#include "images/load_image.h"
#include "mouse/mouse.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "screen/bgi.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/kept_state.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "tests/support/screen_pixels.h"

namespace screen_test {

using test_support::At;
using test_support::Pixels;

inline void FullScreen() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
}

// The screen filled with `color`, the full-screen viewport and the 8x8 font, as client mode keeps
// them between its drawing operations.
inline void Clean(int color) {
  std::fill(platform::TheDisplay().pixels.begin(), platform::TheDisplay().pixels.end(), color);
  FullScreen();
  platform::SetTextStyle(platform::TextFont::kBitmap8x8, 1);
  platform::SetLineStyle(platform::kSolidLine);
}

// The whole screen after `draw` on a clean screen of `background`.
inline Pixels Drawn(int background, const std::function<void()>& draw) {
  Clean(background);
  draw();
  return platform::TheDisplay().pixels;
}

// Empty when the two screens agree inside the rectangle; otherwise how many pixels differ and the
// first of them.
inline std::string Diff(const Pixels& actual, const Pixels& expected, int left = 0, int top = 0,
                        int right = maxx, int bottom = maxy) {
  int count = 0;
  std::string first;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const size_t i = size_t(y) * platform::kGraphicsWidthPx + x;
      if (actual[i] == expected[i]) continue;
      if (count++ == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "first at (%d, %d): %d, expected %d", x, y, actual[i],
                      expected[i]);
        first = text;
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

// Text in the 8x8 font in `color` at (x, y), absolute.
inline void Text(int x, int y, int color, const char* text) {
  platform::SetColor(color);
  platform::OutTextXY(x, y, text);
}

// The picture a piece record holds.
inline images::IndexPicture PieceImage(int side, Token kind) {
  std::span<const uint8_t> record(images::piece_image[side][kind].get(), images::kPieceRecordBytes);
  return *images::DecodeRecord(record);
}

// Enters graphics as client mode does, with the kept state as at program start.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_host_ = platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    platform::CloseGraph();
    graphics_ = std::make_unique<BGI>();
    ProgramPalette();
    images::LoadImage("tradchar.dat");
    core::ResetKeptState();
    screen::ResetKeptState();
    Clean(SCREENC);
  }
  void TearDown() override {
    mouse.Disable();
    images::ReleaseImages();
    graphics_.reset();
    platform::InstallHost(std::move(previous_host_));
  }

 private:
  std::unique_ptr<platform::Host> previous_host_;
  std::unique_ptr<BGI> graphics_;
};

}  // namespace screen_test
