// libFuzzer target: any bytes as one stored-image record. A record that fits its bytes is what
// LoadImage lets through, so it must go to the put-image operation in every mode, at every edge of
// the screen, without a read past its end; decoding and encoding it again must give the same
// pixels.
#include <cstdlib>
#include <vector>

#include "fuzz/headless_graphics.h"
#include "images/image_record.h"
#include "platform/graphics/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnsureHeadlessGraphics();
  // An exact copy, so that the sanitizer sees any read past the record's bytes.
  const std::vector<uint8_t> record(data, data + size);
  if (!images::RecordFits(record)) return 0;
  const auto picture = images::DecodeRecord(record);
  if (!picture) std::abort();
  const auto again = images::DecodeRecord(images::EncodeRecord(*picture));
  if (!again || again->pixels != picture->pixels) std::abort();
  for (auto mode : {platform::PutMode::kCopy, platform::PutMode::kXor, platform::PutMode::kOr,
                    platform::PutMode::kAnd, platform::PutMode::kNot}) {
    for (auto [x, y] : {std::pair{0, 0}, {-20, -20}, {630, 470}, {300, 200}}) {
      platform::PutImage(x, y, record.data(), mode);
    }
  }
  return 0;
}
