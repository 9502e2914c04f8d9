#include "platform/graphics_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/display.h"

namespace platform::raster {

namespace {

uint8_t* PixelAt(const Canvas& canvas, int x, int y) {
  return canvas.pixels + size_t(y) * kGraphicsWidthPx + x;
}

// First i in [lo, hi] with pred(i) true, for a predicate false then true; hi + 1 when none is.
template <typename Pred>
int64_t FirstTrue(int64_t lo, int64_t hi, Pred pred) {
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (pred(mid)) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The range of steps i in [0, n] at which start + step * i lies in [low, high].
void StepRange(int64_t start, int step, int64_t low, int64_t high, int64_t n, int64_t& first,
               int64_t& last) {
  if (step > 0) {
    first = low - start;
    last = high - start;
  } else {
    first = start - high;
    last = start - low;
  }
  first = std::max<int64_t>(first, 0);
  last = std::min(last, n);
}

}  // namespace

int ClampCoord(int64_t value) { return int(std::clamp<int64_t>(value, -kCoordLimit, kCoordLimit)); }

void PlotPixel(const Canvas& canvas, int x, int y, uint8_t color) {
  if (canvas.clip.Contains(x, y)) *PixelAt(canvas, x, y) = color;
}

void FillRect(const Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t color) {
  const int left = std::max(std::min(x1, x2), canvas.clip.left);
  const int right = std::min(std::max(x1, x2), canvas.clip.right);
  const int top = std::max(std::min(y1, y2), canvas.clip.top);
  const int bottom = std::min(std::max(y1, y2), canvas.clip.bottom);
  if (left > right) return;
  for (int y = top; y <= bottom; ++y) std::memset(PixelAt(canvas, left, y), color, right - left + 1);
}

// Along the major axis (the longer one) the line takes every pixel; at step i the minor offset is
// i * minor / major rounded to nearest, halves away from the start. Being a formula of i, it lets
// the clipped part be found by search and drawn alone.
void DrawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t color,
              uint16_t pattern) {
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int64_t major_start = x_major ? x1 : y1, minor_start = x_major ? y1 : x1;
  const int64_t major_delta = x_major ? dx : dy, minor_delta = x_major ? dy : dx;
  const int major_step = major_delta < 0 ? -1 : 1, minor_step = minor_delta < 0 ? -1 : 1;
  const int64_t n = std::abs(major_delta), m = std::abs(minor_delta);
  const Rect& clip = canvas.clip;
  const int64_t major_low = x_major ? clip.left : clip.top;
  const int64_t major_high = x_major ? clip.right : clip.bottom;
  const int64_t minor_low = x_major ? clip.top : clip.left;
  const int64_t minor_high = x_major ? clip.bottom : clip.right;

  int64_t first, last;
  StepRange(major_start, major_step, major_low, major_high, n, first, last);
  if (first > last) return;
  // The minor offset q(i) = floor((2 i m + n) / 2n) never decreases with i.
  const int64_t denominator = std::max<int64_t>(2 * n, 1);
  auto offset = [&](int64_t i) { return (2 * i * m + n) / denominator; };
  int64_t offset_low, offset_high;
  StepRange(minor_start, minor_step, minor_low, minor_high, int64_t(1) << 40, offset_low,
            offset_high);
  first = FirstTrue(first, last, [&](int64_t i) { return offset(i) >= offset_low; });
  last = FirstTrue(first, last, [&](int64_t i) { return offset(i) > offset_high; }) - 1;
  if (first > last) return;

  int64_t numerator = 2 * first * m + n;
  int64_t q = numerator / denominator, remainder = numerator % denominator;
  for (int64_t i = first; i <= last; ++i) {
    if (pattern >> (15 - (i & 15)) & 1) {
      const int64_t a = major_start + major_step * i, b = minor_start + minor_step * q;
      if (x_major) {
        *PixelAt(canvas, int(a), int(b)) = color;
      } else {
        *PixelAt(canvas, int(b), int(a)) = color;
      }
    }
    remainder += 2 * m;
    if (remainder >= denominator) {
      remainder -= denominator;
      ++q;
    }
  }
}

namespace {

// The classic midpoint circle (x from 0, y from r, decision 1 - r) keeps y at column x + 1 while
// (x + 1)^2 + y (y - 1) < r^2, else steps it down by one; in the first octant that makes y at
// column x the largest y with y (y - 1) < r^2 - x^2.
int64_t OctantY(int64_t radius, int64_t x) {
  if (x == 0) return radius;
  const int64_t k = radius * radius - x * x;
  if (k <= 0) return -1;
  int64_t y = int64_t((1.0 + std::sqrt(1.0 + 4.0 * double(k))) / 2.0);
  while (y > 0 && y * (y - 1) >= k) --y;
  while ((y + 1) * y < k) ++y;
  return y;
}

}  // namespace

void DrawCircle(const Canvas& canvas, int cx, int cy, int radius, uint8_t color) {
  if (radius < 0) return;
  const Rect& clip = canvas.clip;
  // Nothing shows when the circle's box misses the clip rectangle.
  if (int64_t(cx) + radius < clip.left || int64_t(cx) - radius > clip.right ||
      int64_t(cy) + radius < clip.top || int64_t(cy) - radius > clip.bottom) {
    return;
  }
  // The octant runs while x <= y.
  const int64_t x_end =
      FirstTrue(0, radius, [&](int64_t x) { return OctantY(radius, x) < x; }) - 1;
  // Each of the eight mirror images puts x on one axis (sign `along`) and y on the other; only
  // the x whose coordinate on the first axis lies in the clip rectangle are visited.
  struct Mirror {
    bool x_horizontal;
    int x_sign, y_sign;
  };
  constexpr Mirror kMirrors[8] = {{true, 1, 1},   {true, -1, 1},  {true, 1, -1},  {true, -1, -1},
                                  {false, 1, 1},  {false, -1, 1}, {false, 1, -1}, {false, -1, -1}};
  for (const Mirror& mirror : kMirrors) {
    const int64_t x_centre = mirror.x_horizontal ? cx : cy, y_centre = mirror.x_horizontal ? cy : cx;
    int64_t first, last;
    StepRange(x_centre, mirror.x_sign, mirror.x_horizontal ? clip.left : clip.top,
              mirror.x_horizontal ? clip.right : clip.bottom, x_end, first, last);
    for (int64_t x = first; x <= last; ++x) {
      const int64_t a = x_centre + mirror.x_sign * x;
      const int64_t b = y_centre + mirror.y_sign * OctantY(radius, x);
      const int px = int(mirror.x_horizontal ? a : b), py = int(mirror.x_horizontal ? b : a);
      if (clip.Contains(px, py)) *PixelAt(canvas, px, py) = color;
    }
  }
}

void FloodFill(const Canvas& canvas, int x, int y, uint8_t border, uint8_t fill) {
  const Rect& clip = canvas.clip;
  if (!clip.Contains(x, y) || *PixelAt(canvas, x, y) == border) return;
  // Pixels already filled may have any colour but the border's, so a mark of their own keeps the
  // fill from visiting them twice. The buffers live on between fills: a board repaint fills often.
  static std::vector<uint8_t> visited(size_t(kGraphicsWidthPx) * kGraphicsHeightPx);
  static std::vector<std::pair<int, int>> seeds;
  for (int row = clip.top; row <= clip.bottom; ++row) {
    std::memset(&visited[size_t(row) * kGraphicsWidthPx + clip.left], 0,
                clip.right - clip.left + 1);
  }
  auto fillable = [&](int px, int py) {
    const size_t at = size_t(py) * kGraphicsWidthPx + px;
    return canvas.pixels[at] != border && !visited[at];
  };
  seeds.clear();
  seeds.emplace_back(x, y);
  while (!seeds.empty()) {
    const auto [seed_x, seed_y] = seeds.back();
    seeds.pop_back();
    if (!fillable(seed_x, seed_y)) continue;
    int left = seed_x, right = seed_x;
    while (left > clip.left && fillable(left - 1, seed_y)) --left;
    while (right < clip.right && fillable(right + 1, seed_y)) ++right;
    const size_t row = size_t(seed_y) * kGraphicsWidthPx;
    std::memset(&canvas.pixels[row + left], fill, right - left + 1);
    std::memset(&visited[row + left], 1, right - left + 1);
    for (int next_y : {seed_y - 1, seed_y + 1}) {
      if (next_y < clip.top || next_y > clip.bottom) continue;
      bool in_run = false;
      for (int px = left; px <= right; ++px) {
        const bool open = fillable(px, next_y);
        if (open && !in_run) seeds.emplace_back(px, next_y);
        in_run = open;
      }
    }
  }
}

}  // namespace platform::raster
