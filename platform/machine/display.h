// The one display of the machine: the 80x25 text console's cells and the 640x480 graphics
// framebuffer of palette indices, which of the two is shown, and the turning of either into the RGB
// picture a host shows.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/zeroed_memory.h"

namespace platform {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kCellWidthPx = 8;
constexpr int kCellHeightPx = 16;
constexpr int kTextWidthPx = kTextColumns * kCellWidthPx;  // 640
constexpr int kTextHeightPx = kTextRows * kCellHeightPx;   // 400
constexpr int kGraphicsWidthPx = 640;
constexpr int kGraphicsHeightPx = 480;

// Which of its two pictures the display shows.
enum class DisplayMode { Text, Graphics };

// One text cell: a PC character-set code and an attribute (low nibble text colour, high nibble
// background).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// The EGA codes that the 16 palette slots hold after the graphics screen opens.
constexpr std::array<uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                     56, 57, 58, 59, 60, 61, 62, 63};

// Turns an EGA colour code (bits 0-2 blue, green, red at 0xAA; bits 3-5 the same at 0x55) into
// 0xRRGGBB.
constexpr uint32_t EgaToRgb(uint8_t code) {
  auto channel = [code](int hi_bit, int lo_bit) -> uint32_t {
    return ((code >> hi_bit) & 1 ? 0xAA : 0) + ((code >> lo_bit) & 1 ? 0x55 : 0);
  };
  return channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3);
}

// The 16 colours of the text console, as 0xRRGGBB (the standard CGA text palette, brown included).
extern const std::array<uint32_t, 16> kTextPalette;

// What the pointing-device driver lays over the picture when it is presented; the framebuffer
// itself is never touched. The hooks are set by the driver; each host calls them through
// ComposeFrame.
struct Overlay {
  // Changes the cells as shown (a text pointer), on a copy of the console.
  void (*text_cells)(Cell* cells) = nullptr;
  // Changes the pixels as shown (a graphics pointer), on a copy of the framebuffer.
  void (*graphics_pixels)(uint8_t* pixels) = nullptr;
  // The driver draws its own pointer, so the host hides the system's pointer over the window.
  bool hide_host_pointer = false;
};

// The graphics framebuffer: palette indices, row by row, kept at the size it is made with.
using Pixels = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

// The display memory every service writes and every host shows: the text console's cells and
// cursor, the graphics framebuffer of palette indices and its palette, and the driver's overlay.
struct Display {
  DisplayMode mode = DisplayMode::Text;
  std::array<Cell, kTextColumns * kTextRows> cells{};
  int cursor_column = 1;  // 1-based screen position of the text cursor
  int cursor_row = 1;
  bool cursor_visible = true;
  // Zero from the system: a run that stays in terminal mode never touches the framebuffer's pages.
  Pixels pixels = Pixels(kGraphicsWidthPx * kGraphicsHeightPx);
  std::array<uint8_t, 16> palette = kDefaultPalette;
  Overlay overlay;
  // Bumped by every change of what is shown, so hosts present only when something changed.
  uint64_t generation = 0;

  void Touch() { ++generation; }
  // 1-based, as the console counts.
  Cell& CellAt(int column, int row) {
    assert(column >= 1 && column <= kTextColumns && row >= 1 && row <= kTextRows);
    return cells[(row - 1) * kTextColumns + (column - 1)];
  }
};

// The display every service draws on, as drawn: what the graphics library holds back (a scroll)
// is settled into it first, so whoever reads or writes it sees every drawing done so far.
Display& TheDisplay();
// The same without settling anything: for the graphics library itself, and for what uses only the
// cells, the palette, the mode, the overlay and the generation.
Display& DisplayAsDrawn();
// What TheDisplay calls once, before it hands the display out: the graphics library lets go of
// what it holds back. Set again by the library whenever it holds something.
void SettleBeforeUse(void (*settle)());

// The picture as shown, 0xRRGGBB a pixel, row by row: 640x400 for the text console, 640x480 for
// graphics. With `show_cursor` the text cursor is drawn as the two underline rows of its cell.
struct Frame {
  int width_px = 0;
  int height_px = 0;
  std::vector<uint32_t> rgb;
};
Frame ComposeFrame(bool show_cursor);
// The same into `frame`, whose storage is used again: a window composes dozens of frames a second.
void ComposeFrame(bool show_cursor, Frame& frame);

// The graphics picture's parts, for a host that turns only what changed into its own pixels: the
// framebuffer's palette indices as shown, with the pointer drawn in (valid until the next call),
// and the 0xRRGGBB of each palette slot. A pixel shows the colour of its index's low four bits.
const uint8_t* GraphicsAsShown(const Display& display);
std::array<uint32_t, 16> GraphicsColours(const Display& display);

}  // namespace platform
