// The 16-colour display memory as the VGA's planes show it, over the framebuffer of palette
// indices: four planes of 80 bytes a row (plane p holds bit p of each pixel's index, bit 7 of a
// byte its leftmost pixel), with the map mask (planes a write goes to), the read map (the plane a
// read comes from) and the bit mask (pixels of a byte a write changes). What the library's colour
// pointer draws through.
#pragma once

#include <cstdint>

namespace platform::planar {

constexpr int kBytesPerRow = 80;
constexpr int kRows = 480;
constexpr int kPlaneBytes = kBytesPerRow * kRows;

// The three controls; the defaults are what the BIOS leaves: all planes, plane 0, every pixel.
struct Registers {
  uint8_t map_mask = 0x0F;
  uint8_t read_map = 0;
  uint8_t bit_mask = 0xFF;
  bool operator==(const Registers&) const = default;
};

Registers GetRegisters();
void SetRegisters(const Registers& registers);
// Bits 0-3 select planes 0-3.
void SetMapMask(uint8_t planes);
// 0 to 3; only the low two bits count, as on the card.
void SetReadMap(uint8_t plane);
void SetBitMask(uint8_t mask);

// `offset` is row * 80 + column / 8. A read outside the 480 rows gives 0; a write there does
// nothing.
uint8_t Read(int offset);
// Changes, in every plane of the map mask, exactly the pixels of the bit mask: each takes its bit
// of `value` as that plane's bit.
void Write(int offset, uint8_t value);

}  // namespace platform::planar
