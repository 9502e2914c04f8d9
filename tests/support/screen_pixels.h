// The graphics framebuffer as tests read and write it: one pixel, and a rectangle of them row by
// row, corners included, in absolute coordinates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/display.h"

namespace test_support {

using platform::Pixels;

inline uint8_t& At(int x, int y) {
  return platform::TheDisplay().pixels[size_t(y) * platform::kGraphicsWidthPx + x];
}

inline Pixels Region(int left, int top, int right, int bottom) {
  Pixels out;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) out.push_back(At(x, y));
  }
  return out;
}

inline void Put(int left, int top, int right, int bottom, const Pixels& in) {
  size_t i = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) At(x, y) = in[i++];
  }
}

}  // namespace test_support
