#include "platform/graphics/detail/graphics_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/fonts/pcfont.h"
#include "platform/fonts/strokefont.h"
#include "platform/program/lasting.h"

namespace platform::text {

namespace {

constexpr int kBitmapCellPx = 8;

int BitmapScale(const Style& style) {
  return style.size < 1 ? 1 : style.size;
}

// The stroked font's scale as two fractions; size n is n/1 both ways.
struct Scale {
  int64_t mult_x, div_x, mult_y, div_y;
};
Scale StrokeScale(const Style& style) {
  if (style.size == 0) return {style.mult_x, style.div_x, style.mult_y, style.div_y};
  return {style.size, 1, style.size, 1};
}

// A cell coordinate in subpixels, scaled and rounded to the nearest pixel (halves up).
int64_t ScaleSubpixels(int64_t value, int64_t mult, int64_t div) {
  return (2 * value * mult + kStrokeSubpixels * div) / (2 * kStrokeSubpixels * div);
}

// The pixels a row of an 8x8 glyph sets, as bytes of 0xFF in a word (the leftmost pixel, bit 7,
// in the lowest byte).
constexpr std::array<uint64_t, 256> kRowMask = [] {
  static_assert(std::endian::native == std::endian::little, "byte 0 is the leftmost pixel");
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits)
    for (int pixel = 0; pixel < kBitmapCellPx; ++pixel)
      if (bits & (0x80 >> pixel)) masks[size_t(bits)] |= uint64_t{0xFF} << (8 * pixel);
  return masks;
}();

// A cell that misses the clip rectangle is skipped whole, one inside it drawn without a test, and
// one across its edges drawn only where its rows and columns meet it. Pixels far out (beyond
// kCoordLimit) are never in the clip rectangle, so no coordinate needs clamping here.
void DrawBitmapChar(const raster::Canvas& canvas, int scale, int64_t x, int64_t y, uint8_t code,
                    uint8_t color) {
  const raster::Rect& clip = canvas.clip;
  const int64_t size = int64_t(kBitmapCellPx) * scale;
  if (x > clip.right || x + size - 1 < clip.left || y > clip.bottom || y + size - 1 < clip.top)
    return;
  const uint8_t* glyph = kPcFont8x8[code];
  if (scale == 1 && x >= clip.left && x + size - 1 <= clip.right && y >= clip.top &&
      y + size - 1 <= clip.bottom) {
    // A row of the cell is eight pixels: one word, its glyph's pixels taken from `colors`.
    const uint64_t colors = uint64_t{0x0101010101010101} * color;
    for (int row = 0; row < kBitmapCellPx; ++row) {
      if (glyph[row] == 0) continue;
      uint8_t* line = canvas.Row(int(y) + row) + x;
      const uint64_t mask = kRowMask[glyph[row]];
      uint64_t word;
      std::memcpy(&word, line, sizeof word);
      word = (word & ~mask) | (colors & mask);
      std::memcpy(line, &word, sizeof word);
    }
    return;
  }
  for (int row = 0; row < kBitmapCellPx; ++row) {
    const int64_t top = std::max<int64_t>(y + int64_t(row) * scale, clip.top);
    const int64_t bottom = std::min<int64_t>(y + int64_t(row + 1) * scale - 1, clip.bottom);
    if (glyph[row] == 0 || top > bottom) continue;
    for (unsigned bits = glyph[row]; bits != 0; bits &= bits - 1) {
      const int column = kBitmapCellPx - 1 - std::countr_zero(bits);
      const int64_t left = std::max<int64_t>(x + int64_t(column) * scale, clip.left);
      const int64_t right = std::min<int64_t>(x + int64_t(column + 1) * scale - 1, clip.right);
      if (left > right) continue;
      for (int64_t py = top; py <= bottom; ++py)
        std::memset(canvas.Row(int(py)) + left, color, size_t(right - left + 1));
    }
  }
}

// Draws a glyph stroke by stroke, each from where the last one ended (the first from the origin
// of the canvas).
void DrawStrokes(const raster::Canvas& canvas, const Scale& scale, int64_t x, int64_t y,
                 uint8_t code, uint8_t color) {
  const StrokeGlyph& glyph = kStrokeGlyphs[code];
  int from_x = 0, from_y = 0;
  for (int i = 0; i < glyph.count; ++i) {
    const StrokePoint& point = kStrokePoints[glyph.first + i];
    const int px = raster::ClampCoord(x + ScaleSubpixels(point.x, scale.mult_x, scale.div_x));
    const int py = raster::ClampCoord(y + ScaleSubpixels(point.y, scale.mult_y, scale.div_y));
    if (point.draw) raster::DrawLine(canvas, from_x, from_y, px, py, color, 0xFFFF);
    from_x = px;
    from_y = py;
  }
}

// The pixels a glyph sets at one scale, as offsets from its origin. A line's pixels move with its
// ends, so a glyph whose strokes all start at its own points sets the same pattern wherever it is
// drawn; text is drawn far more often than its scale changes, and a glyph's dozen strokes then
// cost one pass over its pixels.
struct GlyphPixels {
  bool built = false;
  bool movable = false;  // false: drawn stroke by stroke
  int left = 0, top = 0, right = 0, bottom = 0;
  std::vector<std::pair<int16_t, int16_t>> offsets;
  // The same offsets within a bitmap whose rows lie `stride` bytes apart (0: not made yet).
  size_t stride = 0;
  std::vector<ptrdiff_t> linear;
};

// Larger glyphs are drawn stroke by stroke; they are rare and their patterns would be big.
constexpr int64_t kLargestCachedExtent = 512;

GlyphPixels BuildGlyph(const Scale& scale, uint8_t code) {
  GlyphPixels pixels;
  pixels.built = true;
  const StrokeGlyph& glyph = kStrokeGlyphs[code];
  if (glyph.count == 0) {
    pixels.movable = true;
    return pixels;
  }
  if (kStrokePoints[glyph.first].draw) return pixels;  // its first stroke starts at the origin
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (int i = 0; i < glyph.count; ++i) {
    const StrokePoint& point = kStrokePoints[glyph.first + i];
    const int64_t px = ScaleSubpixels(point.x, scale.mult_x, scale.div_x);
    const int64_t py = ScaleSubpixels(point.y, scale.mult_y, scale.div_y);
    left = std::min(left, px), right = std::max(right, px);
    top = std::min(top, py), bottom = std::max(bottom, py);
  }
  if (left < -kLargestCachedExtent || right > kLargestCachedExtent || top < -kLargestCachedExtent ||
      bottom > kLargestCachedExtent)
    return pixels;
  const int width = int(right - left + 1), height = int(bottom - top + 1);
  std::vector<uint8_t> scratch(size_t(width) * size_t(height), 0);
  DrawStrokes(raster::WholeCanvas(scratch.data(), width, height, size_t(width)), scale, -left, -top,
              code, 1);
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      if (scratch[size_t(row) * size_t(width) + size_t(column)])
        pixels.offsets.emplace_back(int16_t(column + left), int16_t(row + top));
  pixels.movable = true;
  pixels.left = int(left), pixels.top = int(top), pixels.right = int(right),
  pixels.bottom = int(bottom);
  return pixels;
}

// The patterns of one scale's glyphs, each built when first drawn.
using GlyphSet = std::array<GlyphPixels, 256>;

GlyphSet& GlyphsAt(const Scale& scale) {
  struct Patterns {
    Scale scale;
    GlyphSet glyphs;
  };
  // A handful of scales are in use at a time; an odd one pushes out the oldest.
  constexpr size_t kScalesKept = 8;
  static Lasting<std::deque<Patterns>> lasting;
  std::deque<Patterns>& kept = lasting.value;
  auto same = [&](const Patterns& p) {
    return p.scale.mult_x == scale.mult_x && p.scale.div_x == scale.div_x &&
           p.scale.mult_y == scale.mult_y && p.scale.div_y == scale.div_y;
  };
  auto it = std::find_if(kept.begin(), kept.end(), same);
  if (it == kept.end()) {
    if (kept.size() == kScalesKept) kept.pop_front();
    kept.emplace_back();
    kept.back().scale = scale;
    it = kept.end() - 1;
  }
  return it->glyphs;
}

void DrawStrokeChar(const raster::Canvas& canvas, const Scale& scale, GlyphSet& glyphs, int64_t x,
                    int64_t y, uint8_t code, uint8_t color) {
  GlyphPixels& glyph = glyphs[code];
  if (!glyph.built) glyph = BuildGlyph(scale, code);
  // Far out, ClampCoord would move the strokes' ends, and the pattern with them.
  constexpr int64_t kFar = raster::kCoordLimit / 2;
  if (!glyph.movable || x < -kFar || x > kFar || y < -kFar || y > kFar) {
    DrawStrokes(canvas, scale, x, y, code, color);
    return;
  }
  const raster::Rect& clip = canvas.clip;
  const int ox = int(x), oy = int(y);
  // Every pixel of the pattern lies in its box.
  if (ox + glyph.right < clip.left || ox + glyph.left > clip.right ||
      oy + glyph.bottom < clip.top || oy + glyph.top > clip.bottom)
    return;
  if (clip.Contains(ox + glyph.left, oy + glyph.top) &&
      clip.Contains(ox + glyph.right, oy + glyph.bottom)) {
    if (glyph.stride != canvas.stride) {
      glyph.stride = canvas.stride;
      glyph.linear.clear();
      for (const auto& [dx, dy] : glyph.offsets)
        glyph.linear.push_back(ptrdiff_t(dy) * ptrdiff_t(canvas.stride) + dx);
    }
    uint8_t* origin = canvas.pixels + (ptrdiff_t(oy) * ptrdiff_t(canvas.stride) + ox);
    for (const ptrdiff_t offset : glyph.linear) origin[offset] = color;
  } else {
    for (const auto& [dx, dy] : glyph.offsets) raster::PlotPixel(canvas, ox + dx, oy + dy, color);
  }
}

// The largest coordinates of the stroked font's points; the smallest are 0 (they are unsigned).
struct StrokeExtent {
  int x = 0, y = 0;
};
StrokeExtent FontExtent() {
  StrokeExtent extent;
  for (const StrokeGlyph& glyph : kStrokeGlyphs) {
    for (int i = 0; i < glyph.count; ++i) {
      extent.x = std::max<int>(extent.x, kStrokePoints[glyph.first + i].x);
      extent.y = std::max<int>(extent.y, kStrokePoints[glyph.first + i].y);
    }
  }
  return extent;
}

}  // namespace

int AdvancePx(const Style& style) {
  if (style.font == TextFont::kBitmap8x8) return kBitmapCellPx * BitmapScale(style);
  const Scale scale = StrokeScale(style);
  const int64_t advance = kStrokeAdvance * scale.mult_x / (kStrokeSubpixels * scale.div_x);
  return advance < 1 ? 1 : int(advance);
}

int HeightPx(const Style& style) {
  if (style.font == TextFont::kBitmap8x8) return kBitmapCellPx * BitmapScale(style);
  const Scale scale = StrokeScale(style);
  const int64_t height = kStrokeHeight * scale.mult_y / (kStrokeSubpixels * scale.div_y);
  return height < 1 ? 1 : int(height);
}

std::optional<raster::Rect> InkBox(const Style& style, int x, int y, const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const int64_t last = x + (int64_t(std::strlen(text)) - 1) * AdvancePx(style);
  if (style.font == TextFont::kBitmap8x8) {
    const int size = kBitmapCellPx * BitmapScale(style);
    return raster::Rect{x, y, raster::ClampCoord(last + size - 1),
                        raster::ClampCoord(int64_t(y) + size - 1)};
  }
  // Scaling keeps the order of coordinates, so the font's farthest points bound every glyph; a
  // glyph whose first stroke comes from the canvas's origin has no box of its own.
  static const StrokeExtent extent = FontExtent();
  for (const char* c = text; *c != '\0'; ++c) {
    const StrokeGlyph& glyph = kStrokeGlyphs[uint8_t(*c)];
    if (glyph.count > 0 && kStrokePoints[glyph.first].draw) return std::nullopt;
  }
  const Scale scale = StrokeScale(style);
  return raster::Rect{
      x, y, raster::ClampCoord(last + ScaleSubpixels(extent.x, scale.mult_x, scale.div_x)),
      raster::ClampCoord(y + ScaleSubpixels(extent.y, scale.mult_y, scale.div_y))};
}

int64_t WidthPx(const Style& style, const char* text) {
  return text == nullptr ? 0 : int64_t(std::strlen(text)) * AdvancePx(style);
}

void Draw(const raster::Canvas& canvas, const Style& style, int x, int y, const char* text,
          uint8_t color) {
  if (text == nullptr) return;
  const int64_t advance = AdvancePx(style);
  int64_t at = x;
  // A line of text that misses the clip rectangle's rows draws nothing.
  if (style.font == TextFont::kBitmap8x8 &&
      (y > canvas.clip.bottom ||
       y + int64_t(kBitmapCellPx) * BitmapScale(style) - 1 < canvas.clip.top))
    return;
  // Past the clip rectangle's right edge nothing more can show.
  if (style.font == TextFont::kBitmap8x8) {
    for (; *text != '\0' && at <= canvas.clip.right; ++text, at += advance)
      DrawBitmapChar(canvas, BitmapScale(style), at, y, uint8_t(*text), color);
    return;
  }
  const Scale scale = StrokeScale(style);
  GlyphSet& glyphs = GlyphsAt(scale);
  for (; *text != '\0' && at <= canvas.clip.right; ++text, at += advance)
    DrawStrokeChar(canvas, scale, glyphs, at, y, uint8_t(*text), color);
}

}  // namespace platform::text
