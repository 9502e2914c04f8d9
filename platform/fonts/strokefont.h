// The small stroked font (font 2 of the graphics library), compiled in by tools/strokegen from a
// Hershey font: each glyph a list of pen moves and strokes inside a fixed-pitch cell, with the
// metrics that text drawing and text measuring share.
#pragma once

#include <cstdint>

namespace platform {

// Glyph coordinates are in eighths of a pixel at scale 1/1, from the cell's top-left corner, so
// rounding happens once, after the user scale.
constexpr int kStrokeSubpixels = 8;
// Fixed pitch: every character is as wide as "T" (6 pixels at 1/1), so a line of n characters is
// exactly n widths of "T" and never runs past a pane that was measured in "T"s.
constexpr int kStrokeAdvance = 6 * kStrokeSubpixels;
// Ink stays within x 0 to 4 pixels (5 columns), which leaves the cell's sixth column blank between
// neighbours; "T", the widest ordinary letter, spans it whole.
constexpr int kStrokeInkWidth = 4 * kStrokeSubpixels;
// Capitals run from the cell's top (0) to the baseline at 7 pixels; descenders reach 9 pixels.
constexpr int kStrokeBaseline = 7 * kStrokeSubpixels;
constexpr int kStrokeDescender = 9 * kStrokeSubpixels;
// Text height at 1/1: rows 0 to 9. At 3/2 down it is 15, which fits a 16-pixel line.
constexpr int kStrokeHeight = 10 * kStrokeSubpixels;

// One point of a glyph's path, in subpixels from the cell's top-left corner.
struct StrokePoint {
  uint8_t x;
  uint8_t y;
  bool draw;  // false: the pen moves here; true: a stroke from the previous point to here
};

// A glyph's points are kStrokePoints[first] to kStrokePoints[first + count - 1]; codes without a
// glyph have count 0 and draw nothing (but still advance).
struct StrokeGlyph {
  uint16_t first;
  uint16_t count;
};

extern const StrokeGlyph kStrokeGlyphs[256];
extern const StrokePoint kStrokePoints[];

}  // namespace platform
