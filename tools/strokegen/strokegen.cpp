// Build-time generator: reads a Hershey font (.jhf, the glyphs of ASCII 32 onwards in order) and
// writes a C++ source with the stroked font of the graphics library. Every glyph is fitted into the
// fixed-pitch cell of platform/strokefont.h: "T" sets the horizontal scale and the cap line and
// baseline, the descender of "p" the descender line; wider or taller glyphs are squeezed into the
// cell instead of spilling into their neighbours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/fonts/strokefont.h"

namespace {

struct Point {
  int x, y;
};
using Stroke = std::vector<Point>;
using Glyph = std::vector<Stroke>;

constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;

// A .jhf record: 5 characters of id, 3 of vertex count, then the vertices as pairs of letters
// ('R' is 0); the first pair is the advance, " R" lifts the pen. Long records may be wrapped onto
// further lines, so line ends inside a record are skipped.
std::optional<std::vector<Glyph>> ParseJhf(const std::string& text) {
  std::vector<Glyph> glyphs;
  size_t at = 0;
  auto skip_line_ends = [&] {
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
  };
  auto next_char = [&]() -> std::optional<char> {
    skip_line_ends();
    if (at >= text.size()) return std::nullopt;
    return text[at++];
  };
  for (skip_line_ends(); at < text.size(); skip_line_ends()) {
    if (text.size() - at < 8) return std::nullopt;
    int count = 0;
    try {
      count = std::stoi(text.substr(at + 5, 3));
    } catch (...) {
      return std::nullopt;
    }
    at += 8;
    Glyph glyph;
    bool pen_up = true;
    for (int vertex = 0; vertex < count; ++vertex) {
      std::optional<char> a = next_char(), b = next_char();
      if (!a || !b) return std::nullopt;
      if (vertex == 0) continue;  // left and right bearings: the cell is fixed-pitch
      if (*a == ' ' && *b == 'R') {
        pen_up = true;
        continue;
      }
      if (pen_up) glyph.emplace_back();
      glyph.back().push_back({*a - 'R', *b - 'R'});
      pen_up = false;
    }
    glyphs.push_back(std::move(glyph));
  }
  return glyphs;
}

struct Box {
  int min_x = 1 << 20, max_x = -(1 << 20), min_y = 1 << 20, max_y = -(1 << 20);
  bool empty() const { return min_x > max_x; }
};

Box InkBox(const Glyph& glyph) {
  Box box;
  for (const Stroke& stroke : glyph) {
    for (Point p : stroke) {
      box.min_x = std::min(box.min_x, p.x);
      box.max_x = std::max(box.max_x, p.x);
      box.min_y = std::min(box.min_y, p.y);
      box.max_y = std::max(box.max_y, p.y);
    }
  }
  return box;
}

// Where the font's reference lines lie, in its own units.
struct Metrics {
  double x_scale;  // cell subpixels per font unit across
  int cap, baseline, descender;
};

int Clamp(double value, int high) {
  return std::clamp(int(std::lround(value)), 0, high);
}

// Maps one glyph's points into the cell.
std::vector<platform::StrokePoint> Fit(const Glyph& glyph, const Metrics& m) {
  std::vector<platform::StrokePoint> points;
  Box box = InkBox(glyph);
  if (box.empty()) return points;
  const int width = box.max_x - box.min_x;
  const double x_scale =
      width > 0 ? std::min(m.x_scale, double(platform::kStrokeInkWidth) / width) : m.x_scale;
  const double x_centre = (box.min_x + box.max_x) / 2.0;
  // Glyphs reaching above the cap line or below the descender line (brackets, the dot of "i")
  // are squeezed to the lines.
  const double top = std::max(box.min_y, m.cap), bottom = std::min(box.max_y, m.descender);
  const int height = box.max_y - box.min_y;
  auto squeeze = [&](int y) {
    return height > 0 ? top + (y - box.min_y) * (bottom - top) / height : double(top);
  };
  auto cell_y = [&](double y) {
    if (y <= m.baseline) return (y - m.cap) * platform::kStrokeBaseline / (m.baseline - m.cap);
    return platform::kStrokeBaseline +
           (y - m.baseline) * (platform::kStrokeDescender - platform::kStrokeBaseline) /
               (m.descender - m.baseline);
  };
  for (const Stroke& stroke : glyph) {
    for (size_t i = 0; i < stroke.size(); ++i) {
      const double x = platform::kStrokeInkWidth / 2.0 + (stroke[i].x - x_centre) * x_scale;
      const double y = cell_y(squeeze(stroke[i].y));
      points.push_back({uint8_t(Clamp(x, platform::kStrokeInkWidth)),
                        uint8_t(Clamp(y, platform::kStrokeDescender)), i > 0});
    }
  }
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: strokegen FONT.jhf OUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<std::vector<Glyph>> glyphs;
  if (in.is_open()) glyphs = ParseJhf(text);
  const size_t t_index = 'T' - kFirstCode, p_index = 'p' - kFirstCode;
  if (!glyphs || glyphs->size() <= std::max(t_index, p_index)) {
    std::fprintf(stderr, "strokegen: %s is not a Hershey font with the ASCII letters\n", argv[1]);
    return 1;
  }
  const Box t_box = InkBox((*glyphs)[t_index]), p_box = InkBox((*glyphs)[p_index]);
  if (t_box.max_x <= t_box.min_x || t_box.max_y <= t_box.min_y || p_box.max_y <= t_box.max_y) {
    std::fprintf(stderr, "strokegen: %s has no usable \"T\" and \"p\"\n", argv[1]);
    return 1;
  }
  const Metrics metrics{double(platform::kStrokeInkWidth) / (t_box.max_x - t_box.min_x),
                        t_box.min_y, t_box.max_y, p_box.max_y};

  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) {
    std::perror("strokegen");
    return 1;
  }
  std::fprintf(out, "// Generated by strokegen from %s; do not edit.\n", argv[1]);
  std::fprintf(out, "#include \"platform/fonts/strokefont.h\"\n\nnamespace platform {\n\n");
  std::vector<platform::StrokePoint> all;
  std::fprintf(out, "const StrokeGlyph kStrokeGlyphs[256] = {\n");
  for (int code = 0; code < 256; ++code) {
    std::vector<platform::StrokePoint> points;
    const size_t index = size_t(code - kFirstCode);
    if (code >= kFirstCode && code <= kLastCode && index < glyphs->size()) {
      points = Fit((*glyphs)[index], metrics);
    }
    if (all.size() + points.size() > 0xFFFF) {
      std::fprintf(stderr, "strokegen: %s has too many points\n", argv[1]);
      return 1;
    }
    std::fprintf(out, "    {%zu, %zu},  // %d\n", all.size(), points.size(), code);
    all.insert(all.end(), points.begin(), points.end());
  }
  std::fprintf(out, "};\n\nconst StrokePoint kStrokePoints[] = {\n");
  if (all.empty()) all.push_back({0, 0, false});  // an array may not be empty
  for (const platform::StrokePoint& p : all) {
    std::fprintf(out, "    {%d, %d, %s},\n", p.x, p.y, p.draw ? "true" : "false");
  }
  std::fprintf(out, "};\n\n}  // namespace platform\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
