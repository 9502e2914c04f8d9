#include "images/image_record.h"

namespace images {

namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr int kPlanes = 4;

std::size_t RowStride(int width_px) {
  return std::size_t((width_px + 7) / 8);
}

int HeaderWidth(std::span<const uint8_t> record) {
  return (record[0] | record[1] << 8) + 1;
}
int HeaderHeight(std::span<const uint8_t> record) {
  return (record[2] | record[3] << 8) + 1;
}

}  // namespace

bool RecordFits(std::span<const uint8_t> record) {
  return record.size() >= kHeaderBytes &&
         record.size() >= RecordSize(HeaderWidth(record), HeaderHeight(record));
}

std::vector<uint8_t> EncodeRecord(const IndexPicture& picture) {
  std::vector<uint8_t> record(RecordSize(picture.width_px, picture.height_px), 0);
  const unsigned last_x = unsigned(picture.width_px - 1);
  const unsigned last_y = unsigned(picture.height_px - 1);
  record[0] = uint8_t(last_x & 0xFF);
  record[1] = uint8_t(last_x >> 8);
  record[2] = uint8_t(last_y & 0xFF);
  record[3] = uint8_t(last_y >> 8);
  const std::size_t stride = RowStride(picture.width_px);
  for (int y = 0; y < picture.height_px; ++y) {
    for (int plane = 0; plane < kPlanes; ++plane) {
      uint8_t* row = &record[kHeaderBytes + (std::size_t(y) * kPlanes + plane) * stride];
      for (int x = 0; x < picture.width_px; ++x) {
        if ((picture.At(x, y) >> plane) & 1) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
  }
  return record;
}

std::optional<IndexPicture> DecodeRecord(std::span<const uint8_t> record) {
  if (!RecordFits(record)) return std::nullopt;
  IndexPicture picture;
  picture.width_px = HeaderWidth(record);
  picture.height_px = HeaderHeight(record);
  const std::size_t stride = RowStride(picture.width_px);
  picture.pixels.assign(std::size_t(picture.width_px) * picture.height_px, 0);
  for (int y = 0; y < picture.height_px; ++y) {
    for (int plane = 0; plane < kPlanes; ++plane) {
      const uint8_t* row = &record[kHeaderBytes + (std::size_t(y) * kPlanes + plane) * stride];
      for (int x = 0; x < picture.width_px; ++x) {
        if (row[x / 8] & (0x80 >> (x % 8))) {
          picture.pixels[std::size_t(y) * picture.width_px + x] |= uint8_t(1 << plane);
        }
      }
    }
  }
  return picture;
}

}  // namespace images
