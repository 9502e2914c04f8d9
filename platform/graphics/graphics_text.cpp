/*
 * Draws and measures text in either an 8x8 bitmap font or a stroked font. Draw walks the string
 * byte by byte and hands each code to the painter for the style's font, which scales the glyph and
 * paints it with raster primitives that clip. The measuring functions and Draw share AdvancePx, so
 * a measured width matches the steps drawing takes.
 */
#include "platform/graphics/graphics_text.h"

#include <cstring>

#include "platform/fonts/pcfont.h"
#include "platform/fonts/strokefont.h"

namespace platform::text {

namespace {

constexpr int kBitmapCellPx = 8;

int BitmapScale(const Style& style) {
  // Sizes below 1 draw at scale 1, including the 0 that selects custom fractions for the stroked
  // font.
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

void DrawBitmapChar(const raster::Canvas& canvas, int scale, int64_t x, int64_t y, uint8_t code,
                    uint8_t color) {
  for (int row = 0; row < kBitmapCellPx; ++row) {
    const uint8_t bits = kPcFont8x8[code][row];
    for (int column = 0; column < kBitmapCellPx; ++column) {
      if (!(bits & (0x80 >> column))) continue;
      // Each font pixel becomes a square of scale pixels: at scale 3, column 2 covers x + 6 to x +
      // 8. FillRect includes both corners, hence the - 1 below.
      const int px = raster::ClampCoord(x + int64_t(column) * scale);
      const int py = raster::ClampCoord(y + int64_t(row) * scale);
      if (scale == 1) {
        raster::PlotPixel(canvas, px, py, color);
      } else {
        raster::FillRect(canvas, px, py, px + scale - 1, py + scale - 1, color);
      }
    }
  }
}

void DrawStrokeChar(const raster::Canvas& canvas, const Scale& scale, int64_t x, int64_t y,
                    uint8_t code, uint8_t color) {
  const StrokeGlyph& glyph = kStrokeGlyphs[code];
  // The pen starts at the canvas origin, not at the cell, so a glyph's first point has to be a
  // move (draw unset). Later moves begin a new stroke without joining it to the last.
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

}  // namespace

int AdvancePx(const Style& style) {
  if (style.font == TextFont::kBitmap8x8) return kBitmapCellPx * BitmapScale(style);
  const Scale scale = StrokeScale(style);
  const int64_t advance = kStrokeAdvance * scale.mult_x / (kStrokeSubpixels * scale.div_x);
  // At least one pixel, so that even a tiny scale moves each character on from the one before.
  return advance < 1 ? 1 : int(advance);
}

int HeightPx(const Style& style) {
  if (style.font == TextFont::kBitmap8x8) return kBitmapCellPx * BitmapScale(style);
  const Scale scale = StrokeScale(style);
  const int64_t height = kStrokeHeight * scale.mult_y / (kStrokeSubpixels * scale.div_y);
  return height < 1 ? 1 : int(height);
}

int64_t WidthPx(const Style& style, const char* text) {
  return text == nullptr ? 0 : int64_t(std::strlen(text)) * AdvancePx(style);
}

void Draw(const raster::Canvas& canvas, const Style& style, int x, int y, const char* text,
          uint8_t color) {
  if (text == nullptr) return;
  const int64_t advance = AdvancePx(style);
  int64_t at = x;
  // Past the clip rectangle's right edge nothing more can show.
  for (; *text != '\0' && at <= canvas.clip.right; ++text, at += advance) {
    // Plain char may be signed; without the cast, codes from 128 up could index before the font
    // tables.
    const uint8_t code = uint8_t(*text);
    if (style.font == TextFont::kBitmap8x8) {
      DrawBitmapChar(canvas, BitmapScale(style), at, y, code, color);
    } else {
      DrawStrokeChar(canvas, StrokeScale(style), at, y, code, color);
    }
  }
}

}  // namespace platform::text
