// glyphgen: draws the fourteen piece glyphs from a Kai font into the 24 x 24 ASCII-art source that
// picpack reads ("1" a set cell, "." an unset one, a labelled separator after each block). Run by
// hand when the glyphs are to be made anew; its output is committed and may be edited after it.
//
// A Kai font's brush strokes are thinner than a cell at this size, so a plain rendering breaks them
// into dots. The auto-hinter first moves the horizontal strokes onto whole rows, so that the many
// parallel strokes of a glyph like 馬 stay apart; the outline is then emboldened by less than half
// a pixel, rendered in grey levels, and a cell is set when its coverage reaches the threshold:
// strokes come out at least one cell wide and unbroken while the spaces between them stay open.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 24;

struct Piece {
  char32_t code;
  const char* label;
};

// Block order of the source: red rook, knight, cannon, guard, minister, king, pawn, then black.
constexpr std::array<Piece, 14> kPieces = {{
    {U'\u4FE5', "red rook"},        // 俥
    {U'\u508C', "red knight"},      // 傌
    {U'\u70AE', "red cannon"},      // 炮
    {U'\u4ED5', "red guard"},       // 仕
    {U'\u76F8', "red minister"},    // 相
    {U'\u5E25', "red king"},        // 帥
    {U'\u5175', "red pawn"},        // 兵
    {U'\u8ECA', "black rook"},      // 車
    {U'\u99AC', "black knight"},    // 馬
    {U'\u7832', "black cannon"},    // 砲
    {U'\u58EB', "black guard"},     // 士
    {U'\u8C61', "black minister"},  // 象
    {U'\u5C07', "black king"},      // 將
    {U'\u5352', "black pawn"},      // 卒
}};

struct Settings {
  std::string font = "/usr/share/fonts/truetype/arphic/ukai.ttc";
  int face = 2;              // AR PL UKai TW: the traditional forms
  int size_px = 24;          // pixels per em
  double embolden_px = 0.4;  // added to every stroke's width
  int threshold = 110;       // grey level (0-255) from which a cell is set
  bool hinting = true;       // the auto-hinter puts horizontal strokes on whole rows
  std::string output;
};

using Grid = std::array<std::array<bool, kCells>, kCells>;

void Usage() {
  std::fprintf(stderr,
               "Usage: glyphgen [--font FILE] [--face N] [--size PX] [--embolden PX] "
               "[--threshold 0-255] [--no-hinting] OUTPUT\n");
}

bool ParseArgs(int argc, char** argv, Settings& settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--font" && has_value) {
      settings.font = argv[++i];
    } else if (arg == "--face" && has_value) {
      settings.face = std::atoi(argv[++i]);
    } else if (arg == "--size" && has_value) {
      settings.size_px = std::atoi(argv[++i]);
    } else if (arg == "--embolden" && has_value) {
      settings.embolden_px = std::atof(argv[++i]);
    } else if (arg == "--threshold" && has_value) {
      settings.threshold = std::atoi(argv[++i]);
    } else if (arg == "--no-hinting") {
      settings.hinting = false;
    } else if (settings.output.empty() && arg.rfind("--", 0) != 0) {
      settings.output = arg;
    } else {
      return false;
    }
  }
  return !settings.output.empty() && settings.size_px > 0;
}

// Renders one glyph and centres its ink in the grid.
bool RenderGlyph(FT_Face face, char32_t code, const Settings& settings, Grid& grid) {
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
  if (index == 0) return false;
  const FT_Int32 hinting = settings.hinting ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_NO_HINTING;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | hinting) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline_Embolden(&face->glyph->outline, FT_Pos(std::lround(settings.embolden_px * 64)));
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = face->glyph->bitmap;

  int left = int(bitmap.width), right = -1, top = int(bitmap.rows), bottom = -1;
  for (int y = 0; y < int(bitmap.rows); ++y) {
    for (int x = 0; x < int(bitmap.width); ++x) {
      if (bitmap.buffer[y * bitmap.pitch + x] >= settings.threshold) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  for (auto& row : grid) row.fill(false);
  if (right < 0) return true;
  const int offset_x = (kCells - (right - left + 1)) / 2 - left;
  const int offset_y = (kCells - (bottom - top + 1)) / 2 - top;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const int gx = x + offset_x;
      const int gy = y + offset_y;
      if (gx < 0 || gy < 0 || gx >= kCells || gy >= kCells) continue;
      grid[gy][gx] = bitmap.buffer[y * bitmap.pitch + x] >= settings.threshold;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseArgs(argc, argv, settings)) {
    Usage();
    return 1;
  }
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 ||
      FT_New_Face(library, settings.font.c_str(), settings.face, &face) != 0) {
    std::fprintf(stderr, "glyphgen: cannot open face %d of %s\n", settings.face,
                 settings.font.c_str());
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(settings.size_px));
  std::FILE* out = std::fopen(settings.output.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "glyphgen: cannot write %s\n", settings.output.c_str());
    return 1;
  }
  int status = 0;
  for (const Piece& piece : kPieces) {
    Grid grid;
    if (!RenderGlyph(face, piece.code, settings, grid)) {
      std::fprintf(stderr, "glyphgen: the font cannot draw U+%04X (%s)\n", unsigned(piece.code),
                   piece.label);
      status = 1;
      break;
    }
    for (const auto& row : grid) {
      for (bool set : row) std::fputc(set ? '1' : '.', out);
      std::fputc('\n', out);
    }
    std::fprintf(out, "-- %s\n", piece.label);
  }
  if (std::fclose(out) != 0) status = 1;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return status;
}
