// Text of the graphics library: the 8x8 PC font and the stroked font, their scales, and the width
// and height of a string in a style. Drawing goes through the raster painter, so text is clipped
// like every other primitive.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/graphics/detail/graphics_modes.h"
#include "platform/graphics/graphics_raster.h"

namespace platform::text {

struct Style {
  TextFont font = TextFont::kBitmap8x8;
  int size = 1;  // 0: the user scale (stroked font); 1 to 10: a whole multiple
  int mult_x = 1, div_x = 1, mult_y = 1, div_y = 1;
};

// Width of one character cell and height of a line in `style`, at least one pixel each.
int AdvancePx(const Style& style);
int HeightPx(const Style& style);
// Characters are all one width in both fonts.
int64_t WidthPx(const Style& style, const char* text);

// The rectangle that holds every pixel Draw of `text` at (x, y) can set, or nothing when the text
// is empty or a glyph of it has no such rectangle.
std::optional<raster::Rect> InkBox(const Style& style, int x, int y, const char* text);

// Draws `text` with its top-left corner at the absolute point; only the glyphs' own pixels change.
void Draw(const raster::Canvas& canvas, const Style& style, int x, int y, const char* text,
          uint8_t color);

}  // namespace platform::text
