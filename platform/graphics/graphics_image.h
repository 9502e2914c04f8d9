// Stored images of the graphics library: the size of a rectangle's record, and getting and
// putting records in the planar form that graphics.h describes, on any canvas. The library gets
// and puts on the screen; the stored-image helpers of images/ on a picture-sized canvas, so that
// there is one encoder and one decoder of the form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/graphics/detail/graphics_modes.h"
#include "platform/graphics/graphics_raster.h"

namespace platform::image {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kTrailerBytes = 2;
constexpr int kPlanes = 4;
// The header holds W - 1 and H - 1 in 16 bits each.
constexpr int64_t kMaxSidePx = 65536;

// Bytes of one plane of one row.
constexpr size_t PlaneRowBytes(int64_t width_px) {
  return size_t((width_px + 7) / 8);
}

// Bytes of the record of a W x H rectangle; 0 when a side is out of 1 to kMaxSidePx.
constexpr size_t RecordBytes(int64_t width_px, int64_t height_px) {
  if (width_px < 1 || width_px > kMaxSidePx || height_px < 1 || height_px > kMaxSidePx) return 0;
  return kHeaderBytes + kPlanes * PlaneRowBytes(width_px) * size_t(height_px) + kTrailerBytes;
}

// The picture size a record's header gives.
inline int64_t HeaderWidthPx(const uint8_t* record) {
  return int64_t(record[0] | record[1] << 8) + 1;
}
inline int64_t HeaderHeightPx(const uint8_t* record) {
  return int64_t(record[2] | record[3] << 8) + 1;
}

// Bytes that the record at `record` says it has (from its header).
size_t RecordBytes(const uint8_t* record);
// Whether `record` holds at least the bytes its header asks for; only such a record may be put.
bool Fits(std::span<const uint8_t> record);

// Writes the rectangle (corners in any order) as a record, whatever the clip rectangle; pixels off
// the bitmap read as 0. Nothing is written when the rectangle has no record.
void Get(const raster::Canvas& canvas, int x1, int y1, int x2, int y2, uint8_t* record);
// Puts the record's pixels with its top-left corner at (x, y), combined with what is there by
// `mode`, within the clip rectangle; an unknown mode draws nothing. `record` must fit (Fits).
void Put(const raster::Canvas& canvas, int x, int y, std::span<const uint8_t> record, PutMode mode);

}  // namespace platform::image
