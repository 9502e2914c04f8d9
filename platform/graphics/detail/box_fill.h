// The flood fill of a seed inside a rectangle whose outline is all of the border colour, as the
// board is repainted and a board point restored: the fill cannot leave the rectangle, so what it
// does depends on the rectangle's inside alone. An inside of one colour is filled at once; a small
// inside seen before is given the picture the fill made of it then; anything else, and a rectangle
// whose outline has a gap or that the clip rectangle cuts, is filled pixel by pixel as ever.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/graphics/graphics_raster.h"

namespace platform {

class BoxFill {
 public:
  // Changes exactly the pixels raster::FloodFill(canvas, x, y, border, fill) changes. Returns
  // false, changing nothing, when the outline is not whole or the clip rectangle cuts it (the fill
  // could go anywhere then), or the seed lies on the outline or is of the border colour.
  bool Fill(const raster::Canvas& canvas, const raster::Rect& box, int x, int y, uint8_t border,
            uint8_t fill);

  // How the fills so far were done, for the tests: at once, from memory, pixel by pixel (of
  // those in a closed rectangle).
  struct Counts {
    int uniform = 0, remembered = 0, filled = 0;
  };
  const Counts& counts() const { return counts_; }

 private:
  // What one inside became, with what it was and how it was filled.
  struct Memory {
    int width, height, seed_x, seed_y;
    uint8_t border, fill;
    std::vector<uint8_t> before, after;
  };

  bool Matches(const Memory& m, const raster::Canvas& canvas, const raster::Rect& inside, int x,
               int y, uint8_t border, uint8_t fill) const;

  Counts counts_;
  std::unordered_multimap<uint64_t, Memory> memory_;
  size_t memory_bytes_ = 0;
};

}  // namespace platform
