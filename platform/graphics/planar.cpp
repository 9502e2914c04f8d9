/*
 * Presents pixel bytes as bit planes: Read gathers one plane's bit from eight neighbouring pixels,
 * and Write spreads a byte over the planes and pixels the masks select. All callers share one set
 * of registers, so a setting lasts until someone changes it.
 */
#include "platform/graphics/planar.h"

#include "platform/machine/display.h"

namespace platform::planar {

namespace {
constinit Registers registers;
}

Registers GetRegisters() {
  return registers;
}
void SetRegisters(const Registers& new_registers) {
  registers = new_registers;
}
void SetMapMask(uint8_t planes) {
  registers.map_mask = planes & 0x0F;
}
void SetReadMap(uint8_t plane) {
  registers.read_map = plane & 3;
}
void SetBitMask(uint8_t mask) {
  registers.bit_mask = mask;
}

uint8_t Read(int offset) {
  if (offset < 0 || offset >= kPlaneBytes) return 0;
  // Offset 81 starts at pixel 648: row 1, column 8.
  const uint8_t* pixel = &TheDisplay().pixels[size_t(offset) * 8];
  uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if ((pixel[bit] >> registers.read_map) & 1) value |= 0x80 >> bit;
  }
  return value;
}

void Write(int offset, uint8_t value) {
  if (offset < 0 || offset >= kPlaneBytes) return;
  const uint8_t planes = registers.map_mask;
  if (planes == 0 || registers.bit_mask == 0) return;
  Display& display = TheDisplay();
  uint8_t* pixel = &display.pixels[size_t(offset) * 8];
  for (int bit = 0; bit < 8; ++bit) {
    const uint8_t selector = 0x80 >> bit;
    if ((registers.bit_mask & selector) == 0) continue;
    const uint8_t wanted = (value & selector) ? planes : 0;
    // Planes outside the map mask keep their bits: index 0x0F with planes 0x05 and a 0 bit becomes
    // 0x0A.
    pixel[bit] = static_cast<uint8_t>((pixel[bit] & ~planes) | wanted);
  }
  display.Touch();
}

}  // namespace platform::planar
