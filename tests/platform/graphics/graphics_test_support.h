// What the graphics tests share: a fixture that opens graphics on a fresh display, and pictures of
// small screen regions as text, one hex digit a pixel ('.' for index 0), so a test can show the
// pixels it expects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/machine/display.h"

namespace platform {

// A filled disc the way the image tool draws a piece's: a circle, flooded up to its own colour.
inline void Disc(int x, int y, int radius, int color) {
  SetColor(color);
  Circle(x, y, radius);
  SetFillColor(color);
  FloodFill(x, y, color);
}

class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CloseGraph();
    int driver = kDetectDriver, mode = 0;
    ASSERT_EQ(InitGraph(driver, mode), GraphError::kOk);
  }
  void TearDown() override { CloseGraph(); }

  static uint8_t& At(int x, int y) { return TheDisplay().pixels[size_t(y) * kGraphicsWidthPx + x]; }

  // Rows top to bottom of the absolute region (x, y) to (x + width - 1, y + height - 1).
  static std::vector<std::string> Region(int x, int y, int width, int height) {
    std::vector<std::string> rows;
    for (int row = y; row < y + height; ++row) {
      std::string text;
      for (int column = x; column < x + width; ++column) {
        const uint8_t index = At(column, row);
        text += index == 0 ? '.' : "0123456789abcdef"[index & 0x0F];
      }
      rows.push_back(text);
    }
    return rows;
  }

  // Counts the pixels of `index` in the absolute rectangle, corners included.
  static int Count(int left, int top, int right, int bottom, uint8_t index) {
    int count = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) count += At(x, y) == index;
    }
    return count;
  }
  static int CountAll(uint8_t index) {
    return Count(0, 0, kGraphicsWidthPx - 1, kGraphicsHeightPx - 1, index);
  }
};

}  // namespace platform
