// Stored images of the graphics library: the size of a rectangle's record, and getting and
// putting records in the planar form that graphics.h describes. Coordinates are absolute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_raster.h"

namespace platform::image {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kTrailerBytes = 2;
// The header holds W - 1 and H - 1 in 16 bits each.
constexpr int64_t kMaxSidePx = 65536;

// Bytes of the record of a W x H rectangle; 0 when a side is out of 1 to kMaxSidePx.
size_t RecordBytes(int64_t width_px, int64_t height_px);
// Bytes that the record at `record` says it has (from its header).
size_t RecordBytes(const uint8_t* record);

// Writes the rectangle (corners in any order) as a record; pixels off the screen read as 0.
// Nothing is written when the rectangle has no record.
void Get(const uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t* record);
// Puts the record's pixels with its top-left corner at (x, y), combined with what is there by
// `mode`, within the clip rectangle; an unknown mode draws nothing.
void Put(const raster::Canvas& canvas, int x, int y, const uint8_t* record, PutMode mode);

}  // namespace platform::image
