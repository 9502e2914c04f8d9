// The planar view of the framebuffer that the colour pointer draws through.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/graphics/planar.h"
#include "platform/machine/display.h"

namespace platform::planar {
namespace {

// The registers and the display are reached through free functions and outlast a test, so the
// fixture clears the pixels before each one and restores default registers on both sides.
// Otherwise a mask set by one test would leak into the next.
class PlanarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fill(pixels().begin(), pixels().end(), 0);
    SetRegisters({});
  }
  void TearDown() override { SetRegisters({}); }
  static Pixels& pixels() { return TheDisplay().pixels; }
  static uint8_t* Row(int y) { return &pixels()[size_t(y) * kGraphicsWidthPx]; }
};

TEST_F(PlanarTest, ReadGivesTheReadMapsPlaneOfEightPixels) {
  for (int i = 0; i < 8; ++i) Row(5)[16 + i] = uint8_t(i + 8);
  const int offset = 5 * kBytesPerRow + 2;
  // The leftmost pixel is the top bit. The pixels hold 8 to 15, so their lowest bits run
  // 0,1,0,1,0,1,0,1, which is 0x55 for plane 0, and all have bit 3 set, which is 0xFF for plane 3.
  const uint8_t expected[4] = {0x55, 0x33, 0x0F, 0xFF};
  for (uint8_t plane = 0; plane < 4; ++plane) {
    SetReadMap(plane);
    EXPECT_EQ(Read(offset), expected[plane]) << "plane " << int(plane);
  }
  EXPECT_EQ(Read(offset + 1), 0);
  EXPECT_EQ(Read(-1), 0);
  EXPECT_EQ(Read(kPlaneBytes), 0);
}

TEST_F(PlanarTest, WriteChangesExactlyTheSelectedPixelsAndPlanes) {
  // Trace of the last case: 0x3C selects pixels 2 to 5 and 0x0C planes 2 and 3. The value's bits
  // there are 0,0,1,1, so two pixels lose bit 3 and go from 10 to 2, and two gain bit 2 and become
  // 14.
  struct Case {
    uint8_t map_mask, bit_mask, value;
    uint8_t expected[8];
  };
  // Every pixel starts as 10 (planes 1 and 3 set).
  const Case cases[] = {
      {0x01, 0xF0, 0xFF, {11, 11, 11, 11, 10, 10, 10, 10}},
      {0x06, 0x81, 0x00, {8, 10, 10, 10, 10, 10, 10, 8}},
      {0x0F, 0xFF, 0x5A, {0, 15, 0, 15, 15, 0, 15, 0}},
      {0x00, 0xFF, 0xFF, {10, 10, 10, 10, 10, 10, 10, 10}},
      {0x0C, 0x3C, 0xCC, {10, 10, 2, 2, 14, 14, 10, 10}},
  };
  const int offset = 479 * kBytesPerRow + 79;  // the last byte of the screen
  for (const Case& c : cases) {
    std::fill(pixels().begin(), pixels().end(), 10);
    SetMapMask(c.map_mask);
    SetBitMask(c.bit_mask);
    const uint64_t before = TheDisplay().generation;
    Write(offset, c.value);
    EXPECT_TRUE(std::equal(c.expected, c.expected + 8, Row(479) + 632))
        << "map " << int(c.map_mask) << " bits " << int(c.bit_mask);
    EXPECT_TRUE(
        std::all_of(pixels().begin(), pixels().end() - 8, [](uint8_t p) { return p == 10; }));
    // A zero map mask changes no pixel, and the test leaves open whether the generation moves
    // then.
    if (c.map_mask != 0) {
      EXPECT_GT(TheDisplay().generation, before);
    }
  }
  Write(kPlaneBytes, 0);  // outside: nothing, and no fault
}

TEST_F(PlanarTest, RegistersKeepOnlyTheBitsTheCardHas) {
  SetMapMask(0xF3);
  SetReadMap(6);
  SetBitMask(0x81);
  // 0xF3 keeps its low four bits, 3, and 6 its low two, 2; the bit mask uses all eight.
  EXPECT_EQ(GetRegisters(), (Registers{0x03, 2, 0x81}));
}

}  // namespace
}  // namespace platform::planar
