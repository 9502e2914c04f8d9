// The painter under the graphics library: a bitmap of palette indices with a clip rectangle, and
// the primitives that loop over its scanlines. The library paints the display's framebuffer; tests
// and the stored-image helpers paint bitmaps of their own size. Coordinates here are the bitmap's
// pixels; the library has translated and clamped them before, so no sum or product below can
// overflow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::raster {

// Every coordinate is clamped to plus or minus this before any arithmetic; nothing that far out is
// visible, and products of two such values fit in 64 bits.
constexpr int kCoordLimit = 1 << 28;

int ClampCoord(int64_t value);

// A rectangle of pixels, as clip rectangles and bounds are given.
struct Rect {
  int left, top, right, bottom;  // both corners included
  bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// What a primitive draws on: `height_px` rows of `width_px` pixels, each row `stride` bytes after
// the one before, and the rectangle that drawing is confined to. Only the clip rectangle is ever
// written; reading the bitmap (image get) may use all of it.
struct Canvas {
  uint8_t* pixels;
  int width_px, height_px;
  size_t stride;
  Rect clip;  // within the bitmap

  Rect Bounds() const { return {0, 0, width_px - 1, height_px - 1}; }
  uint8_t* Row(int y) const { return pixels + size_t(y) * stride; }
};

// A canvas over a whole bitmap of `width_px` x `height_px`, rows `stride` bytes apart, clipped to
// its bounds.
Canvas WholeCanvas(uint8_t* pixels, int width_px, int height_px, size_t stride);
// The same canvas confined to `clip`, which must lie within its bounds.
Canvas Clipped(const Canvas& canvas, const Rect& clip);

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
