#include "platform/graphics/detail/box_fill.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/detail/same_bytes.h"

namespace platform {

namespace {

// Insides up to this many pixels are remembered (a board point's is 35 x 36), and memory beyond
// this many bytes is forgotten all at once: a repaint seldom finds more than a few hundred.
constexpr int kLargestRememberedPx = 64 * 64;
constexpr size_t kMostRememberedBytes = size_t(4) << 20;

// Rows are copied a word at a time, as they are compared (same_bytes.h).
bool SameRow(const uint8_t* a, const uint8_t* b, int length) {
  return SameBytes(a, b, size_t(length));
}

void CopyRow(uint8_t* to, const uint8_t* from, int length) {
  if (length < 8) return void(std::memcpy(to, from, size_t(length)));
  for (int i = 0; i + 8 < length; i += 8) std::memcpy(to + i, from + i, 8);
  std::memcpy(to + length - 8, from + length - 8, 8);
}

bool RowIs(const uint8_t* row, int length, uint8_t value) {
  // Each byte equal to the next, and the first to `value`.
  return row[0] == value && SameRow(row, row + 1, length - 1);
}

bool OutlineIs(const raster::Canvas& canvas, const raster::Rect& box, uint8_t border) {
  const int width = box.right - box.left + 1;
  if (!RowIs(canvas.Row(box.top) + box.left, width, border) ||
      !RowIs(canvas.Row(box.bottom) + box.left, width, border))
    return false;
  for (int y = box.top + 1; y < box.bottom; ++y) {
    const uint8_t* row = canvas.Row(y);
    if (row[box.left] != border || row[box.right] != border) return false;
  }
  return true;
}

bool Uniform(const raster::Canvas& canvas, const raster::Rect& inside, uint8_t value) {
  const int width = inside.right - inside.left + 1;
  for (int y = inside.top; y <= inside.bottom; ++y) {
    if (!RowIs(canvas.Row(y) + inside.left, width, value)) return false;
  }
  return true;
}

uint64_t Mix(uint64_t hash, uint64_t value) {
  hash = (hash ^ value) * 0x9E3779B97F4A7C15;
  return hash ^ (hash >> 29);
}

// A few words of every fourth row, with the inside's size, seed and colours: enough to tell the
// insides of a board apart (a point with this piece or that, the mark or not); those alike in them
// share the key and are told apart by their pixels.
uint64_t Hash(const raster::Canvas& canvas, const raster::Rect& inside, int x, int y,
              uint8_t border, uint8_t fill) {
  const int width = inside.right - inside.left + 1;
  uint64_t hash = Mix(Mix(0, uint64_t(width) << 32 | uint32_t(inside.bottom - inside.top)),
                      uint64_t(x - inside.left) << 32 | uint32_t(y - inside.top));
  hash = Mix(hash, uint64_t(border) << 8 | fill);
  for (int row_y = inside.top; row_y <= inside.bottom; row_y += 4) {
    const uint8_t* row = canvas.Row(row_y) + inside.left;
    auto word_at = [row](int i) { return WordAt(row, size_t(i)); };
    if (width < 8) {
      uint64_t tail = 0;
      std::memcpy(&tail, row, size_t(width));
      hash = Mix(hash, tail);
      continue;
    }
    // The ends and the middle of the row.
    hash = Mix(hash, word_at(0) ^ word_at(width - 8) * 0x100000001B3);
    hash = Mix(hash, word_at(width / 2 - 4));
  }
  return hash;
}

std::vector<uint8_t> Copy(const raster::Canvas& canvas, const raster::Rect& inside) {
  const size_t width = size_t(inside.right - inside.left + 1);
  std::vector<uint8_t> pixels(width * size_t(inside.bottom - inside.top + 1));
  for (int y = inside.top; y <= inside.bottom; ++y)
    std::memcpy(pixels.data() + size_t(y - inside.top) * width, canvas.Row(y) + inside.left, width);
  return pixels;
}

}  // namespace

bool BoxFill::Matches(const Memory& m, const raster::Canvas& canvas, const raster::Rect& inside,
                      int x, int y, uint8_t border, uint8_t fill) const {
  const int width = inside.right - inside.left + 1;
  if (m.width != width || m.height != inside.bottom - inside.top + 1 ||
      m.seed_x != x - inside.left || m.seed_y != y - inside.top || m.border != border ||
      m.fill != fill)
    return false;
  for (int row = 0; row < m.height; ++row) {
    if (!SameRow(m.before.data() + size_t(row) * size_t(width),
                 canvas.Row(inside.top + row) + inside.left, width))
      return false;
  }
  return true;
}

bool BoxFill::Fill(const raster::Canvas& canvas, const raster::Rect& box, int x, int y,
                   uint8_t border, uint8_t fill) {
  const raster::Rect inside = {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  // A 4-connected path out of the rectangle steps on its outline, so with the outline whole and
  // inside the clip rectangle the fill reaches nothing but the inside.
  const bool closed = inside.left <= inside.right && inside.top <= inside.bottom &&
                      canvas.clip.Contains(box.left, box.top) &&
                      canvas.clip.Contains(box.right, box.bottom) && inside.Contains(x, y) &&
                      canvas.Row(y)[x] != border && OutlineIs(canvas, box, border);
  if (!closed) return false;
  const int width = inside.right - inside.left + 1, height = inside.bottom - inside.top + 1;
  if (Uniform(canvas, inside, canvas.Row(y)[x])) {
    ++counts_.uniform;
    for (int row = inside.top; row <= inside.bottom; ++row)
      std::memset(canvas.Row(row) + inside.left, fill, size_t(width));
    return true;
  }
  if (width * height > kLargestRememberedPx) {
    ++counts_.filled;
    raster::FloodFill(canvas, x, y, border, fill);
    return true;
  }
  const uint64_t key = Hash(canvas, inside, x, y, border, fill);
  const auto [first, last] = memory_.equal_range(key);
  auto found = std::find_if(first, last, [&](const auto& entry) {
    return Matches(entry.second, canvas, inside, x, y, border, fill);
  });
  if (found != last) {
    ++counts_.remembered;
    const std::vector<uint8_t>& after = found->second.after;
    for (int row = 0; row < height; ++row)
      CopyRow(canvas.Row(inside.top + row) + inside.left,
              after.data() + size_t(row) * size_t(width), width);
    return true;
  }
  ++counts_.filled;
  Memory memory{width,  height, x - inside.left,      y - inside.top,
                border, fill,   Copy(canvas, inside), {}};
  raster::FloodFill(canvas, x, y, border, fill);
  memory.after = Copy(canvas, inside);
  const size_t bytes = 2 * memory.before.size();
  if (memory_bytes_ + bytes > kMostRememberedBytes) {
    memory_.clear();
    memory_bytes_ = 0;
  }
  memory_.emplace(key, std::move(memory));
  memory_bytes_ += bytes;
  return true;
}

}  // namespace platform
