// The PC's bitmap fonts, compiled in: 8x16 for the text console, 8x8 for graphics text. Row by row,
// bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

namespace platform {

extern const uint8_t kPcFont8x16[256][16];
extern const uint8_t kPcFont8x8[256][8];

}  // namespace platform
