/*
 * Converts pictures of colour indices, one byte per pixel, to stored-image records and back. The
 * pixel vector itself serves as the canvas, so the graphics library's own get and put do the
 * packing and no screen is needed.
 */
#include "images/image_record.h"

#include <cassert>

#include "platform/graphics/graphics_raster.h"

namespace images {

namespace {

// The row stride equals the width, so rows follow each other without padding, as IndexPicture::At
// expects.
platform::raster::Canvas PictureCanvas(std::vector<uint8_t>& pixels, int width_px, int height_px) {
  return platform::raster::WholeCanvas(pixels.data(), width_px, height_px, size_t(width_px));
}

}  // namespace

bool RecordFits(std::span<const uint8_t> record) {
  return platform::image::Fits(record);
}

std::vector<uint8_t> EncodeRecord(const IndexPicture& picture) {
  // For 35 x 35 pixels, S is 42 / 8 = 5, giving 4 * 5 * 35 + 6 = 706 bytes.
  const std::size_t bytes = RecordSize(picture.width_px, picture.height_px);
  assert(bytes != 0);
  assert(picture.pixels.size() == std::size_t(picture.width_px) * picture.height_px);
  std::vector<uint8_t> record(bytes);
  // The canvas is one the library may write to; getting only reads it, but from a copy of our own.
  std::vector<uint8_t> pixels = picture.pixels;
  // The corners are inclusive, hence the minus one: a width of 35 runs from 0 to 34.
  platform::image::Get(PictureCanvas(pixels, picture.width_px, picture.height_px), 0, 0,
                       picture.width_px - 1, picture.height_px - 1, record.data());
  return record;
}

std::optional<IndexPicture> DecodeRecord(std::span<const uint8_t> record) {
  // This must precede the put, which takes its dimensions from the header.
  if (!RecordFits(record)) return std::nullopt;
  IndexPicture picture;
  picture.width_px = int(platform::image::HeaderWidthPx(record.data()));
  picture.height_px = int(platform::image::HeaderHeightPx(record.data()));
  // The vector gets its full size before the canvas is laid over it.
  picture.pixels.assign(std::size_t(picture.width_px) * picture.height_px, 0);
  platform::image::Put(PictureCanvas(picture.pixels, picture.width_px, picture.height_px), 0, 0,
                       record, platform::PutMode::kCopy);
  return picture;
}

}  // namespace images
