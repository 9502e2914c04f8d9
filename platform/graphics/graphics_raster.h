// The painter under the graphics library: a clip rectangle over the display's framebuffer and the
// primitives that loop over its scanlines. Coordinates here are absolute screen pixels; the
// library has translated and clamped them before, so no sum or product below can overflow.
#pragma once

#include <cstdint>

namespace platform::raster {

// Every coordinate is clamped to plus or minus this before any arithmetic; nothing that far out is
// visible, and products of two such values fit in 64 bits.
constexpr int kCoordLimit = 1 << 28;

int ClampCoord(int64_t value);

struct Rect {
  int left, top, right, bottom;  // both corners included
  bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct Canvas {
  uint8_t* pixels;  // kGraphicsWidthPx a row
  Rect clip;        // within the screen
};

void PlotPixel(const Canvas& canvas, int x, int y, uint8_t color);
// Corners in any order, both included.
void FillRect(const Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t color);
// One pixel wide, both end points included; pixel i of the line (from the first end point) is set
// when bit 15 - i % 16 of `pattern` is 1. Clipping never changes which pixels the line has.
void DrawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t color,
              uint16_t pattern);
// The midpoint circle, computed row by row only where the clip rectangle can show it, so any
// radius costs at most a few screen widths of work.
void DrawCircle(const Canvas& canvas, int cx, int cy, int radius, uint8_t color);
// Scanline fill of the 4-connected region of non-`border` pixels around the seed, within the clip
// rectangle.
void FloodFill(const Canvas& canvas, int x, int y, uint8_t border, uint8_t fill);

}  // namespace platform::raster
