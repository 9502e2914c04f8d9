#include "platform/graphics/graphics_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics/detail/same_bytes.h"
#include "platform/program/lasting.h"

namespace platform::image {

namespace {

// The eight bits of a plane byte spread one to a byte, the leftmost pixel in the lowest byte: four
// of these, shifted by their plane, give eight pixels' colour indices at once.
constexpr std::array<uint64_t, 256> kSpread = [] {
  std::array<uint64_t, 256> table{};
  for (int bits = 0; bits < 256; ++bits)
    for (int pixel = 0; pixel < 8; ++pixel)
      if (bits & (0x80 >> pixel)) table[size_t(bits)] |= uint64_t(1) << (8 * pixel);
  return table;
}();

// The part of a record at (x, y) that the clip rectangle shows: rows and columns of the record.
struct Shown {
  int64_t from_x, to_x, from_y, to_y;
  bool Empty() const { return from_x > to_x || from_y > to_y; }
};
Shown ShownPart(const raster::Canvas& canvas, int x, int y, std::span<const uint8_t> record) {
  const raster::Rect& clip = canvas.clip;
  return {std::max<int64_t>(x, clip.left),
          std::min<int64_t>(int64_t(x) + HeaderWidthPx(record.data()) - 1, clip.right),
          std::max<int64_t>(y, clip.top),
          std::min<int64_t>(int64_t(y) + HeaderHeightPx(record.data()) - 1, clip.bottom)};
}

// The colour index of each pixel of a record, row by row, the leftmost first.
void Decode(std::span<const uint8_t> record, std::vector<uint8_t>& pixels) {
  const size_t width = size_t(HeaderWidthPx(record.data()));
  const size_t height = size_t(HeaderHeightPx(record.data()));
  const size_t row_bytes = PlaneRowBytes(int64_t(width));
  pixels.resize(width * height);
  for (size_t py = 0; py < height; ++py) {
    const uint8_t* row = record.data() + kHeaderBytes + py * kPlanes * row_bytes;
    uint8_t* out = pixels.data() + py * width;
    for (size_t at = 0; at < row_bytes; ++at) {
      const uint64_t indices = kSpread[row[at]] | kSpread[row[row_bytes + at]] << 1 |
                               kSpread[row[2 * row_bytes + at]] << 2 |
                               kSpread[row[3 * row_bytes + at]] << 3;
      const size_t count = std::min<size_t>(8, width - at * 8);
      std::memcpy(out + at * 8, &indices, count);
    }
  }
}

// Puts the record's pixels inside the clip rectangle, each made of the old and the new index by
// `combine`, which takes one pixel's indices or eight pixels' packed in a word (byte i pixel i).
template <typename Combine>
void PutRows(const raster::Canvas& canvas, int x, int y, std::span<const uint8_t> record,
             Combine combine) {
  const int64_t width = HeaderWidthPx(record.data());
  const size_t row_bytes = PlaneRowBytes(width);
  const Shown shown = ShownPart(canvas, x, y, record);
  if (shown.Empty()) return;
  const size_t first_column = size_t(shown.from_x - x), last_column = size_t(shown.to_x - x);
  for (int64_t py = shown.from_y; py <= shown.to_y; ++py) {
    const uint8_t* row = record.data() + kHeaderBytes + size_t(py - y) * kPlanes * row_bytes;
    uint8_t* line = canvas.Row(int(py));
    for (size_t at = first_column / 8; at <= last_column / 8; ++at) {
      const uint64_t indices = kSpread[row[at]] | kSpread[row[row_bytes + at]] << 1 |
                               kSpread[row[2 * row_bytes + at]] << 2 |
                               kSpread[row[3 * row_bytes + at]] << 3;
      const size_t begin = std::max(at * 8, first_column), end = std::min(at * 8 + 7, last_column);
      uint8_t* group = line + int64_t(x) + int64_t(at * 8);
      if (begin == at * 8 && end == at * 8 + 7) {
        // Eight pixels at once: each byte of the word is combined on its own.
        static_assert(std::endian::native == std::endian::little, "byte 0 is the leftmost pixel");
        uint64_t old;
        std::memcpy(&old, group, 8);
        const uint64_t combined = combine(old, indices);
        std::memcpy(group, &combined, 8);
        continue;
      }
      for (size_t column = begin; column <= end; ++column) {
        uint8_t& pixel = line[int64_t(x) + int64_t(column)];
        pixel = combine(pixel, uint8_t(indices >> (8 * (column - at * 8))));
      }
    }
  }
}

// Combines sizeof(Word) pixels at `to` with as many indices at `from`; returns how many.
template <typename Word, typename Combine>
size_t CombineAt(uint8_t* to, const uint8_t* from, Combine combine) {
  Word old, indices;
  std::memcpy(&old, to, sizeof old);
  std::memcpy(&indices, from, sizeof indices);
  const Word combined = Word(combine(old, indices));
  std::memcpy(to, &combined, sizeof combined);
  return sizeof(Word);
}

// The same from the record's decoded pixels (`width` a row): eight at a time from wherever the
// clip rectangle lets the record start.
template <typename Combine>
void PutDecoded(const raster::Canvas& canvas, int x, int y, std::span<const uint8_t> record,
                const uint8_t* pixels, Combine combine) {
  const size_t width = size_t(HeaderWidthPx(record.data()));
  const Shown shown = ShownPart(canvas, x, y, record);
  if (shown.Empty()) return;
  const size_t count = size_t(shown.to_x - shown.from_x + 1);
  for (int64_t py = shown.from_y; py <= shown.to_y; ++py) {
    const uint8_t* from = pixels + size_t(py - y) * width + size_t(shown.from_x - x);
    uint8_t* to = canvas.Row(int(py)) + shown.from_x;
    size_t i = 0;
    while (i + 8 <= count) i += CombineAt<uint64_t>(to + i, from + i, combine);
    // The rest in pieces of four, two and one: a word over the one just written would wait for
    // that write to land.
    if (count - i >= 4) i += CombineAt<uint32_t>(to + i, from + i, combine);
    if (count - i >= 2) i += CombineAt<uint16_t>(to + i, from + i, combine);
    if (count - i >= 1) to[i] = combine(to[i], from[i]);
  }
}

// The records put lately, by where they lie: one put again with the same bytes (a piece's image,
// the mark) is put from its decoded pixels. A record is decoded when it is put a second time
// unchanged, so that one whose bytes change between puts (a saved background) costs only the
// look.
class Decoded {
 public:
  // The decoded pixels of `record`, or nothing.
  const uint8_t* Find(std::span<const uint8_t> record) {
    if (record.size() > kLargestRecordBytes) return nullptr;
    Entry* entry = nullptr;
    for (Entry& e : entries_) {
      if (e.data == record.data()) entry = &e;
    }
    if (entry != nullptr && entry->record.size() == record.size() &&
        SameBytes(entry->record.data(), record.data(), record.size())) {
      if (entry->pixels.empty()) Decode(record, entry->pixels);
      return entry->pixels.data();
    }
    if (entry == nullptr) {
      entry = &entries_[next_];
      next_ = (next_ + 1) % entries_.size();
    }
    entry->data = record.data();
    entry->record.assign(record.begin(), record.end());
    entry->pixels.clear();
    return nullptr;
  }

 private:
  static constexpr size_t kLargestRecordBytes = 4096;  // a piece's record is 706
  struct Entry {
    const uint8_t* data = nullptr;
    std::vector<uint8_t> record;  // its bytes when last put
    std::vector<uint8_t> pixels;  // empty until put again unchanged
  };
  std::array<Entry, 32> entries_;
  size_t next_ = 0;
};

template <typename Combine>
void PutWith(const raster::Canvas& canvas, int x, int y, std::span<const uint8_t> record,
             Combine combine) {
  static Lasting<Decoded> decoded;
  if (const uint8_t* pixels = decoded.value.Find(record))
    return PutDecoded(canvas, x, y, record, pixels, combine);
  PutRows(canvas, x, y, record, combine);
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
  switch (mode) {
    case PutMode::kCopy:
      return PutWith(canvas, x, y, record, [](auto, auto n) { return n; });
    case PutMode::kXor:
      return PutWith(canvas, x, y, record, [](auto o, auto n) { return decltype(n)(o ^ n); });
    case PutMode::kOr:
      return PutWith(canvas, x, y, record, [](auto o, auto n) { return decltype(n)(o | n); });
    case PutMode::kAnd:
      return PutWith(canvas, x, y, record, [](auto o, auto n) { return decltype(n)(o & n); });
    case PutMode::kNot:
      return PutWith(canvas, x, y, record, [](auto, auto n) {
        return decltype(n)(~n & decltype(n)(0x0F0F0F0F0F0F0F0F));
      });
  }
}

}  // namespace platform::image
