#include "platform/graphics/graphics_image.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace platform::image {

namespace {

uint8_t Combine(uint8_t old_index, uint8_t new_index, PutMode mode) {
  switch (mode) {
    case PutMode::kCopy:
      return new_index;
    case PutMode::kXor:
      return old_index ^ new_index;
    case PutMode::kOr:
      return old_index | new_index;
    case PutMode::kAnd:
      return old_index & new_index;
    case PutMode::kNot:
      return ~new_index & 0x0F;
  }
  return old_index;
}

}  // namespace

size_t RecordBytes(const uint8_t* record) {
  return RecordBytes(HeaderWidthPx(record), HeaderHeightPx(record));
}

bool Fits(std::span<const uint8_t> record) {
  return record.size() >= kHeaderBytes && record.size() >= RecordBytes(record.data());
}

void Get(const raster::Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t* record) {
  assert(record != nullptr);
  const int left = std::min(x1, x2), top = std::min(y1, y2);
  const int64_t width = int64_t(std::max(x1, x2)) - left + 1;
  const int64_t height = int64_t(std::max(y1, y2)) - top + 1;
  const size_t bytes = RecordBytes(width, height);
  if (bytes == 0) return;
  std::memset(record, 0, bytes);
  record[0] = uint8_t(width - 1);
  record[1] = uint8_t((width - 1) >> 8);
  record[2] = uint8_t(height - 1);
  record[3] = uint8_t((height - 1) >> 8);
  const size_t row_bytes = PlaneRowBytes(width);
  // Only the part on the bitmap has anything to copy; the rest stays 0.
  const int64_t from_x = std::max<int64_t>(left, 0);
  const int64_t to_x = std::min<int64_t>(left + width - 1, canvas.width_px - 1);
  const int64_t from_y = std::max<int64_t>(top, 0);
  const int64_t to_y = std::min<int64_t>(top + height - 1, canvas.height_px - 1);
  for (int64_t y = from_y; y <= to_y; ++y) {
    uint8_t* row = record + kHeaderBytes + size_t(y - top) * kPlanes * row_bytes;
    const uint8_t* source = canvas.Row(int(y));
    for (int64_t x = from_x; x <= to_x; ++x) {
      const size_t column = size_t(x - left);
      const uint8_t bit = uint8_t(0x80 >> (column & 7));
      const uint8_t index = source[x];
      for (int plane = 0; plane < kPlanes; ++plane) {
        if (index >> plane & 1) row[plane * row_bytes + column / 8] |= bit;
      }
    }
  }
}

void Put(const raster::Canvas& canvas, int x, int y, std::span<const uint8_t> record,
         PutMode mode) {
  assert(Fits(record));
  if (int(mode) < int(PutMode::kCopy) || int(mode) > int(PutMode::kNot)) return;
  const int64_t width = HeaderWidthPx(record.data());
  const int64_t height = HeaderHeightPx(record.data());
  const size_t row_bytes = PlaneRowBytes(width);
  const raster::Rect& clip = canvas.clip;
  const int64_t from_x = std::max<int64_t>(x, clip.left);
  const int64_t to_x = std::min<int64_t>(int64_t(x) + width - 1, clip.right);
  const int64_t from_y = std::max<int64_t>(y, clip.top);
  const int64_t to_y = std::min<int64_t>(int64_t(y) + height - 1, clip.bottom);
  for (int64_t py = from_y; py <= to_y; ++py) {
    const uint8_t* row = record.data() + kHeaderBytes + size_t(py - y) * kPlanes * row_bytes;
    uint8_t* target = canvas.Row(int(py));
    for (int64_t px = from_x; px <= to_x; ++px) {
      const size_t column = size_t(px - x);
      const int shift = 7 - int(column & 7);
      const size_t at = column / 8;
      const uint8_t index =
          uint8_t((row[at] >> shift & 1) | (row[row_bytes + at] >> shift & 1) << 1 |
                  (row[2 * row_bytes + at] >> shift & 1) << 2 |
                  (row[3 * row_bytes + at] >> shift & 1) << 3);
      target[px] = Combine(target[px], index, mode);
    }
  }
}

}  // namespace platform::image
