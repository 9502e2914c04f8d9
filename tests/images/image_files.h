// What the image tests share: a scratch folder, whole-file reads and writes, the glyph cells of a
// source, and a check of one piece record against the rules of a piece image.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "images/image_record.h"

namespace images::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

// The set cells of one glyph: glyph[r - 1][c - 1] for cell (c, r).
using Glyph = std::array<std::bitset<kGlyphCells>, kGlyphCells>;

// What is wrong with `record` as the piece image of `side` (0 red, 1 black) with the glyph `glyph`,
// or an empty string when nothing is: size and header, index 0 outside the disc, the disc index
// inside it and on the points where it touches the square's edges, the glyph index on set cells.
std::string PieceFault(const std::vector<uint8_t>& record, int side, const Glyph& glyph);

}  // namespace images::testing
