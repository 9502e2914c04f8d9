#include "platform/graphics/graphics_raster.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::raster {

namespace {

// Every write goes through here, so a primitive that strays from its clip rectangle is caught in
// a checked build.
uint8_t* PixelAt(const Canvas& canvas, int x, int y) {
  assert(canvas.clip.Contains(x, y));
  return canvas.Row(y) + x;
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

Canvas WholeCanvas(uint8_t* pixels, int width_px, int height_px, size_t stride) {
  assert(width_px >= 1 && height_px >= 1 && stride >= size_t(width_px));
  return {pixels, width_px, height_px, stride, {0, 0, width_px - 1, height_px - 1}};
}

Canvas Clipped(const Canvas& canvas, const Rect& clip) {
  const Rect bounds = canvas.Bounds();
  assert(clip.left <= clip.right && clip.top <= clip.bottom);
  assert(bounds.Contains(clip.left, clip.top) && bounds.Contains(clip.right, clip.bottom));
  (void)bounds;
  Canvas clipped = canvas;
  clipped.clip = clip;
  return clipped;
}

int ClampCoord(int64_t value) {
  return int(std::clamp<int64_t>(value, -kCoordLimit, kCoordLimit));
}

void PlotPixel(const Canvas& canvas, int x, int y, uint8_t color) {
  if (canvas.clip.Contains(x, y)) *PixelAt(canvas, x, y) = color;
}

void FillRect(const Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t color) {
  const int left = std::max(std::min(x1, x2), canvas.clip.left);
  const int right = std::min(std::max(x1, x2), canvas.clip.right);
  const int top = std::max(std::min(y1, y2), canvas.clip.top);
  const int bottom = std::min(std::max(y1, y2), canvas.clip.bottom);
  if (left > right) return;
  for (int y = top; y <= bottom; ++y)
    std::memset(PixelAt(canvas, left, y), color, right - left + 1);
}

// Along the major axis (the longer one) the line takes every pixel; at step i the minor offset is
// i * minor / major rounded to nearest, halves away from the start. Being a formula of i, it lets
// the clipped part be found by search and drawn alone.
void DrawLine(const Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t color,
              uint16_t pattern) {
  const Rect& clip = canvas.clip;
  // A solid row or column, as the board's grid and outlines are: its part in the clip at once.
  if (pattern == 0xFFFF && (x1 == x2 || y1 == y2)) {
    const int left = std::max(std::min(x1, x2), clip.left);
    const int right = std::min(std::max(x1, x2), clip.right);
    const int top = std::max(std::min(y1, y2), clip.top);
    const int bottom = std::min(std::max(y1, y2), clip.bottom);
    if (left > right || top > bottom) return;
    if (top == bottom)
      return void(std::memset(PixelAt(canvas, left, top), color, size_t(right - left + 1)));
    uint8_t* pixel = PixelAt(canvas, left, top);
    for (int i = 0; i <= bottom - top; ++i) pixel[ptrdiff_t(i) * ptrdiff_t(canvas.stride)] = color;
    return;
  }
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const int64_t major_start = x_major ? x1 : y1, minor_start = x_major ? y1 : x1;
  const int64_t major_delta = x_major ? dx : dy, minor_delta = x_major ? dy : dx;
  const int major_step = major_delta < 0 ? -1 : 1, minor_step = minor_delta < 0 ? -1 : 1;
  const int64_t n = std::abs(major_delta), m = std::abs(minor_delta);
  const int64_t major_low = x_major ? clip.left : clip.top;
  const int64_t major_high = x_major ? clip.right : clip.bottom;
  const int64_t minor_low = x_major ? clip.top : clip.left;
  const int64_t minor_high = x_major ? clip.bottom : clip.right;

  // The minor offset q(i) = floor((2 i m + n) / 2n) never decreases with i.
  const int64_t denominator = std::max<int64_t>(2 * n, 1);
  int64_t first = 0, last = n;
  // A line between two points inside the clip rectangle stays inside it (the rectangle is
  // convex), which is the common case of text strokes: no search then.
  if (!clip.Contains(x1, y1) || !clip.Contains(x2, y2)) {
    StepRange(major_start, major_step, major_low, major_high, n, first, last);
    if (first > last) return;
    auto offset = [&](int64_t i) { return (2 * i * m + n) / denominator; };
    int64_t offset_low, offset_high;
    StepRange(minor_start, minor_step, minor_low, minor_high, int64_t(1) << 40, offset_low,
              offset_high);
    first = FirstTrue(first, last, [&](int64_t i) { return offset(i) >= offset_low; });
    last = FirstTrue(first, last, [&](int64_t i) { return offset(i) > offset_high; }) - 1;
    if (first > last) return;
  }

  if (m == 0) {
    // Along a row or a column the minor offset stays 0: the grid's and the outlines' lines.
    const int64_t from = major_start + major_step * first, to = major_start + major_step * last;
    if (pattern == 0xFFFF && x_major) {
      std::memset(PixelAt(canvas, int(std::min(from, to)), int(minor_start)), color,
                  size_t(last - first + 1));
      return;
    }
    uint8_t* pixel = x_major ? PixelAt(canvas, int(from), int(minor_start))
                             : PixelAt(canvas, int(minor_start), int(from));
    const ptrdiff_t step = (x_major ? 1 : ptrdiff_t(canvas.stride)) * major_step;
    if (pattern == 0xFFFF) {
      for (int64_t i = 0; i <= last - first; ++i) pixel[i * step] = color;
      return;
    }
    for (int64_t i = first; i <= last; ++i) {
      if (pattern >> (15 - (i & 15)) & 1) pixel[(i - first) * step] = color;
    }
    return;
  }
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
  const int64_t x_end = FirstTrue(0, radius, [&](int64_t x) { return OctantY(radius, x) < x; }) - 1;
  // Each of the eight mirror images puts x on one axis (sign `along`) and y on the other; only
  // the x whose coordinate on the first axis lies in the clip rectangle are visited.
  struct Mirror {
    bool x_horizontal;
    int x_sign, y_sign;
  };
  constexpr Mirror kMirrors[8] = {{true, 1, 1},  {true, -1, 1},  {true, 1, -1},  {true, -1, -1},
                                  {false, 1, 1}, {false, -1, 1}, {false, 1, -1}, {false, -1, -1}};
  for (const Mirror& mirror : kMirrors) {
    const int64_t x_centre = mirror.x_horizontal ? cx : cy,
                  y_centre = mirror.x_horizontal ? cy : cx;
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

namespace {

// The fill looks at eight pixels at a time: a row is scanned for the first pixel that is (or is
// not) blocked, blocked meaning of the border colour or already filled.
class RowScanner {
 public:
  RowScanner(uint8_t border, uint8_t mark) : border_(Spread(border)), mark_(Spread(mark)) {}

  // The first x in [from, to] whose blocked state is `blocked`; to + 1 when there is none.
  int Find(const uint8_t* row, int from, int to, bool blocked) const {
    int x = from;
    for (; x + 8 <= to + 1; x += 8) {
      uint64_t word;
      std::memcpy(&word, row + x, 8);
      uint64_t hits = Equal(word, border_) | Equal(word, mark_);
      if (!blocked) hits = ~hits & kHigh;
      if (hits != 0) return x + std::countr_zero(hits) / 8;
    }
    for (; x <= to; ++x) {
      if (Blocked(row[x]) == blocked) return x;
    }
    return x;
  }
  bool Blocked(uint8_t pixel) const { return pixel == uint8_t(border_) || pixel == uint8_t(mark_); }

 private:
  static_assert(std::endian::native == std::endian::little, "bytes are taken lowest first");
  static constexpr uint64_t kHigh = 0x8080808080808080, kLow = 0x7F7F7F7F7F7F7F7F;
  static uint64_t Spread(uint8_t value) { return uint64_t{0x0101010101010101} * value; }
  // The high bit of each byte set where the bytes of `word` and `spread` are equal; exact for
  // every byte, since no carry crosses a byte.
  static uint64_t Equal(uint64_t word, uint64_t spread) {
    const uint64_t diff = word ^ spread;
    return ~(((diff & kLow) + kLow) | diff | kLow);
  }

  uint64_t border_, mark_;
};

}  // namespace

void FloodFill(const Canvas& canvas, int x, int y, uint8_t border, uint8_t fill) {
  const Rect& clip = canvas.clip;
  if (!clip.Contains(x, y) || *PixelAt(canvas, x, y) == border) return;
  // A filled pixel must not be filled again, but pixels may already have the fill colour. Unless
  // the fill colour is the border's (as on the board, where that alone stops it), filled pixels
  // hold a mark that no palette index has, and a last pass turns marks into the fill colour.
  constexpr uint8_t kMark = 0xFF;
  const uint8_t mark = fill == border ? fill : kMark;
  const RowScanner scanner(border, mark);
  static std::vector<std::pair<int, int>> seeds;  // kept between fills: a board repaint fills often
  seeds.clear();
  seeds.emplace_back(x, y);
  Rect filled = {x, y, x, y};
  while (!seeds.empty()) {
    const auto [seed_x, seed_y] = seeds.back();
    seeds.pop_back();
    uint8_t* row = canvas.Row(seed_y);
    if (scanner.Blocked(row[seed_x])) continue;
    int left = seed_x;
    while (left > clip.left && !scanner.Blocked(row[left - 1])) --left;
    const int right = scanner.Find(row, seed_x, clip.right, true) - 1;
    std::memset(row + left, mark, right - left + 1);
    filled = {std::min(filled.left, left), std::min(filled.top, seed_y),
              std::max(filled.right, right), std::max(filled.bottom, seed_y)};
    for (int next_y : {seed_y - 1, seed_y + 1}) {
      if (next_y < clip.top || next_y > clip.bottom) continue;
      // One seed for each run of open pixels next to the span.
      const uint8_t* next = canvas.Row(next_y);
      for (int px = scanner.Find(next, left, right, false); px <= right;
           px = scanner.Find(next, px, right, false)) {
        seeds.emplace_back(px, next_y);
        px = scanner.Find(next, px, right, true);
      }
    }
  }
  if (mark == fill) return;
  for (int row = filled.top; row <= filled.bottom; ++row) {
    uint8_t* pixel = canvas.Row(row);
    for (int px = filled.left; px <= filled.right; ++px) {
      pixel[px] = pixel[px] == kMark ? fill : pixel[px];
    }
  }
}

}  // namespace platform::raster
