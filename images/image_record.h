// The stored-image record that the piece and mark files consist of, seen from outside the graphics
// library: its size for a rectangle, the sizes of the pieces and the mark, and an encoder and
// decoder of a picture's pixels. The record form itself is the graphics library's
// (platform/graphics/graphics.h), and so are the encoder and decoder: its image get and put on a
// canvas of the picture's size. They let tools write a record without a screen and let tests read
// one back pixel by pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/graphics/graphics_image.h"

namespace images {

// Bytes of a record of width_px x height_px pixels (each 1 to 65536): 4 * S * H pixel bytes
// (S = (W + 7) / 8), the 4-byte header and two reserved bytes.
constexpr std::size_t RecordSize(int width_px, int height_px) {
  return platform::image::RecordBytes(width_px, height_px);
}

// A piece image: a 35 x 35 square with the disc of radius 17 about (17, 17) and the glyph grid
// whose cell (c, r), 1-based, is pixel (c + 5, r + 5).
constexpr int kPieceSidePx = 35;
constexpr int kPieceRadiusPx = 17;
constexpr int kGlyphCells = 24;
constexpr int kGlyphOffsetPx = 5;
constexpr std::size_t kPieceRecordBytes = RecordSize(kPieceSidePx, kPieceSidePx);  // 706
constexpr int kPiecesPerSide = 7;
constexpr int kSides = 2;
constexpr int kPieceRecords = kSides * kPiecesPerSide;

// The mark is read as one block of this many bytes: 34 rows of any width from 33 to 40 pixels.
constexpr int kBoxHeightPx = 34;
constexpr std::size_t kBoxRecordBytes = RecordSize(kPieceSidePx, kBoxHeightPx);  // 686

// Colour indices that a piece image holds, per side (0 red, 1 black).
constexpr int kOutsideIndex = 0;
constexpr int kDiscIndex[kSides] = {13, 7};
constexpr int kGlyphIndex[kSides] = {9, 3};

// A rectangle of colour indices, row by row.
struct IndexPicture {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint8_t> pixels;

  uint8_t At(int x, int y) const { return pixels[std::size_t(y) * width_px + x]; }
};

// Whether `record` holds at least the bytes its header asks for; only such a record may go to the
// put-image operation, which trusts the header.
bool RecordFits(std::span<const uint8_t> record);

// The record of `picture` (1 x 1 to 65536 x 65536, with width x height pixels; pixel values taken
// modulo 16), reserved bytes zero.
std::vector<uint8_t> EncodeRecord(const IndexPicture& picture);

// The picture a record holds; nullopt when the bytes are fewer than its header asks for.
std::optional<IndexPicture> DecodeRecord(std::span<const uint8_t> record);

}  // namespace images
