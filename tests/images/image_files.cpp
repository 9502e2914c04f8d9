/*
 * Gives the image tests their scratch folder and file access, and checks a piece record pixel by
 * pixel against the geometry of a disc with a glyph on it. The check decodes the record first,
 * then stops at the first pixel that breaks a rule and returns its text, so an empty string means
 * that every rule held.
 */
#include "tests/images/image_files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace images::testing {

TempDir::TempDir() {
  std::string name = (std::filesystem::temp_directory_path() / "xj-images-XXXXXX").string();
  // mkdtemp replaces the X's in place, so name must be a writable string and holds the real path
  // only afterwards.
  if (mkdtemp(name.data()) == nullptr) std::abort();
  path_ = name;
}

TempDir::~TempDir() {
  std::error_code error;
  // The error_code form reports failure without throwing a filesystem error out of the destructor.
  std::filesystem::remove_all(path_, error);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string PieceFault(const std::vector<uint8_t>& record, int side, const Glyph& glyph) {
  if (record.size() != kPieceRecordBytes) return "record of " + std::to_string(record.size());
  const auto picture = DecodeRecord(record);
  if (!picture || picture->width_px != kPieceSidePx || picture->height_px != kPieceSidePx) {
    return "header is not 34, 34";
  }
  const int disc = kDiscIndex[side];
  const int centre = kPieceRadiusPx;
  auto at = [&](int x, int y) { return int(picture->At(x, y)); };
  auto where = [](int x, int y) {
    return " at (" + std::to_string(x) + "," + std::to_string(y) + ")";
  };
  for (int y = 0; y < kPieceSidePx; ++y) {
    for (int x = 0; x < kPieceSidePx; ++x) {
      const int d2 = (x - centre) * (x - centre) + (y - centre) * (y - centre);
      const int c = x - kGlyphOffsetPx;
      const int r = y - kGlyphOffsetPx;
      const bool in_grid = c >= 1 && c <= kGlyphCells && r >= 1 && r <= kGlyphCells;
      int expected = -1;  // on the rim the circle operation decides: 0 or the disc
      if (in_grid) {
        expected = glyph[r - 1][c - 1] ? kGlyphIndex[side] : disc;
      } else if (d2 <= 16 * 16) {
        // Squared distances keep this in integers. Up to 16 from the centre is disc, and from 17.5
        // on is outside, written as 4 * d2 >= 35 * 35. With the centre at 17, (5,5) has d2 = 288
        // and 4 * 288 = 1152, below 1225, so it is rim; (4,5) has 313, giving 1252, and is
        // outside.
        expected = disc;
      } else if (4 * d2 >= 35 * 35) {
        expected = kOutsideIndex;
      }
      if (expected >= 0 && at(x, y) != expected) {
        return "index " + std::to_string(at(x, y)) + " in place of " + std::to_string(expected) +
               where(x, y);
      }
      if (expected < 0 && at(x, y) != disc && at(x, y) != kOutsideIndex) {
        return "index " + std::to_string(at(x, y)) + " on the rim" + where(x, y);
      }
    }
  }
  // These four points lie on the rim, where the loop also accepts the outside index, so the disc's
  // reach needs its own check.
  for (auto [x, y] : {std::pair{17, 0}, {0, 17}, {34, 17}, {17, 34}}) {
    if (at(x, y) != disc) return "the disc does not touch the edge" + where(x, y);
  }
  return "";
}

}  // namespace images::testing
