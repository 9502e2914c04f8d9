// Build-time generator: reads a PC console font (PSF1 or PSF2, gzip-compressed, with a Unicode
// table) and writes a C++ source holding the glyph of every PC character-set code. The PC's symbols
// that the font lacks come from a fallback font of the same VGA design, block elements are drawn
// from their definition, and the few 8x8 glyphs neither font has are the 8x16 ones at half height.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/fonts/cp437.h"

namespace {

std::vector<uint8_t> ReadGzip(const char* path) {
  std::vector<uint8_t> data;
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) return data;
  uint8_t chunk[65536];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  gzclose(file);
  return data;
}

struct Font {
  int height = 0;
  int glyph_count = 0;
  int bytes_per_glyph = 0;
  const uint8_t* glyphs = nullptr;
  std::map<char32_t, int> by_char;
};

uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

bool ParseFont(const std::vector<uint8_t>& data, Font& font) {
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    int mode = data[2];
    font.height = data[3];
    font.bytes_per_glyph = font.height;
    font.glyph_count = mode & 1 ? 512 : 256;
    font.glyphs = data.data() + 4;
    size_t table = 4 + size_t(font.glyph_count) * font.bytes_per_glyph;
    if (table > data.size()) return false;
    int glyph = 0;
    bool in_sequence = false;
    for (size_t at = table; at + 1 < data.size() && glyph < font.glyph_count; at += 2) {
      uint16_t value = data[at] | data[at + 1] << 8;
      if (value == 0xFFFF) {
        ++glyph;
        in_sequence = false;
      } else if (value == 0xFFFE) {
        in_sequence = true;
      } else if (!in_sequence) {
        font.by_char.emplace(value, glyph);
      }
    }
    return true;
  }
  if (data.size() >= 32 && Le32(data.data()) == 0x864AB572) {
    uint32_t header = Le32(&data[8]);
    uint32_t flags = Le32(&data[12]);
    font.glyph_count = Le32(&data[16]);
    font.bytes_per_glyph = Le32(&data[20]);
    font.height = Le32(&data[24]);
    font.glyphs = data.data() + header;
    size_t table = header + size_t(font.glyph_count) * font.bytes_per_glyph;
    if (table > data.size()) return false;
    if (flags & 1) {
      const std::string_view entries(reinterpret_cast<const char*>(data.data()) + table,
                                     data.size() - table);
      int glyph = 0;
      bool in_sequence = false;
      for (size_t at = 0; at < entries.size() && glyph < font.glyph_count;) {
        const auto byte = static_cast<uint8_t>(entries[at]);
        if (byte == 0xFF) {
          ++glyph;
          in_sequence = false;
          ++at;
        } else if (byte == 0xFE) {
          in_sequence = true;
          ++at;
        } else {
          const char32_t ch = platform::DecodeUtf8(entries, at);
          if (!in_sequence) font.by_char.emplace(ch, glyph);
        }
      }
    }
    return true;
  }
  return false;
}

// The glyph of `ch`, or of the character fonts commonly draw in its place (the pointers of codes 16
// and 17).
std::map<char32_t, int>::const_iterator FindGlyph(const Font& font, char32_t ch) {
  auto it = font.by_char.find(ch);
  if (it != font.by_char.end()) return it;
  if (ch == 0x25BA) return font.by_char.find(0x25B6);
  if (ch == 0x25C4) return font.by_char.find(0x25C0);
  return it;
}

// The block elements of the PC set, drawn from what they are: shades as dot patterns, halves and
// the full block as solid areas.
bool DrawBlock(char32_t ch, int height, std::vector<uint8_t>& rows) {
  rows.assign(height, 0);
  for (int y = 0; y < height; ++y) {
    switch (ch) {
      case 0x2588:
        rows[y] = 0xFF;
        break;
      case 0x2580:
        rows[y] = y < height / 2 ? 0xFF : 0;
        break;
      case 0x2584:
        rows[y] = y >= height / 2 ? 0xFF : 0;
        break;
      case 0x258C:
        rows[y] = 0xF0;
        break;
      case 0x2590:
        rows[y] = 0x0F;
        break;
      case 0x2591:
        rows[y] = y % 2 ? 0x22 : 0x88;
        break;
      case 0x2592:
        rows[y] = y % 2 ? 0x55 : 0xAA;
        break;
      case 0x2593:
        rows[y] = y % 2 ? 0xDD : 0x77;
        break;
      case 0x25A0:
        rows[y] = y >= height / 4 && y < height - height / 4 ? 0x7E : 0;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr,
                 "usage: fontgen FONT16 FONT8 FALLBACK16 FALLBACK8 OUT.cpp MISSING.txt\n"
                 "(PSF fonts, gzip-compressed; a fallback gives the glyphs its font lacks)\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[5], "w");
  std::FILE* report = std::fopen(argv[6], "w");
  if (out == nullptr || report == nullptr) {
    std::perror("fontgen");
    return 1;
  }
  std::fprintf(out, "// Generated by fontgen from %s and %s; do not edit.\n", argv[1], argv[2]);
  std::fprintf(out, "#include \"platform/fonts/pcfont.h\"\n\nnamespace platform {\n");
  const char* names[2] = {"kPcFont8x16", "kPcFont8x8"};
  std::array<std::vector<uint8_t>, 256> tall;  // the 8x16 glyphs, for what the 8x8 fonts lack
  const int heights[2] = {16, 8};
  for (int f = 0; f < 2; ++f) {
    std::vector<uint8_t> data = ReadGzip(argv[1 + f]);
    std::vector<uint8_t> fallback_data = ReadGzip(argv[3 + f]);
    Font font, fallback;
    for (auto [parsed, bytes, path] : {std::tuple{&font, &data, argv[1 + f]},
                                       std::tuple{&fallback, &fallback_data, argv[3 + f]}}) {
      if (!ParseFont(*bytes, *parsed) || parsed->height != heights[f] ||
          parsed->bytes_per_glyph != parsed->height) {
        std::fprintf(stderr, "fontgen: %s is not an 8x%d PC console font\n", path, heights[f]);
        return 1;
      }
    }
    std::fprintf(out, "\nconst uint8_t %s[256][%d] = {\n", names[f], heights[f]);
    for (int code = 0; code < 256; ++code) {
      char32_t ch = platform::kCp437ToUnicode[code];
      std::vector<uint8_t> rows(font.height, 0);
      if (code == 0) {
        // blank
      } else if (DrawBlock(ch, font.height, rows)) {
        // drawn by code, whether or not the font has it, so the shades look like a PC's
      } else if (auto it = FindGlyph(font, ch); it != font.by_char.end()) {
        const uint8_t* glyph = font.glyphs + size_t(it->second) * font.bytes_per_glyph;
        rows.assign(glyph, glyph + font.height);
      } else if (auto alt = FindGlyph(fallback, ch); alt != fallback.by_char.end()) {
        const uint8_t* glyph = fallback.glyphs + size_t(alt->second) * fallback.bytes_per_glyph;
        rows.assign(glyph, glyph + fallback.height);
      } else if (f == 1 && tall[code].size() == 16 &&
                 std::any_of(tall[code].begin(), tall[code].end(), [](uint8_t r) { return r; })) {
        // Neither 8x8 font has it: the 8x16 glyph squeezed to half height, two rows into one.
        for (int y = 0; y < 8; ++y) rows[y] = tall[code][2 * y] | tall[code][2 * y + 1];
        std::fprintf(report, "%s: code %d (U+%04X) squeezed from the 8x16 glyph\n", names[f], code,
                     unsigned(ch));
      } else {
        std::fprintf(report, "%s: code %d (U+%04X) not in the font, left blank\n", names[f], code,
                     unsigned(ch));
      }
      if (f == 0) tall[code] = rows;
      std::fprintf(out, "    {");
      for (int y = 0; y < font.height; ++y) std::fprintf(out, "%s0x%02X", y ? ", " : "", rows[y]);
      std::fprintf(out, "},  // %d\n", code);
    }
    std::fprintf(out, "};\n");
  }
  std::fprintf(out, "\n}  // namespace platform\n");
  std::fclose(report);
  return std::fclose(out) == 0 ? 0 : 1;
}
