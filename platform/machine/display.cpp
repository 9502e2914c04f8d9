/*
 * Keeps the machine's single display and turns it into RGB frames. TheDisplay runs the routine
 * left with SettleBeforeUse, if there is one, and then goes through DisplayAsDrawn, which makes
 * the display on first use. ComposeFrame starts from that settled display and follows its mode to
 * the text or the graphics path. Overlay hooks work on copies there, so composing a frame leaves
 * the stored cells and pixels as they were.
 */
#include "platform/machine/display.h"

#include "platform/fonts/pcfont.h"
#include "platform/program/lasting.h"

namespace platform {

const std::array<uint32_t, 16> kTextPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

void (*pending_settle)() = nullptr;

[[gnu::noinline]] Display& MakeDisplay() {
  static Lasting<Display> display;
  return display.value;
}

// The display is asked for for every character and pixel drawn: the way to it is a pointer once
// made.
Display* made_display = nullptr;

}  // namespace

Display& DisplayAsDrawn() {
  if (made_display == nullptr) [[unlikely]]
    made_display = &MakeDisplay();
  return *made_display;
}

Display& TheDisplay() {
  if (pending_settle != nullptr) {
    void (*settle)() = pending_settle;
    // Cleared before the call, so that a routine which itself asks for TheDisplay does not run
    // again without end, and one that registers anew keeps its new registration.
    pending_settle = nullptr;
    settle();
  }
  return DisplayAsDrawn();
}

void SettleBeforeUse(void (*settle)()) {
  pending_settle = settle;
}

namespace {

// The cursor is the PC's default: the two scan lines at the bottom of the cell but one.
constexpr int kCursorFirstRow = 13;
constexpr int kCursorLastRow = 14;

void ComposeText(const Display& display, bool show_cursor, Frame& frame) {
  frame.width_px = kTextWidthPx;
  frame.height_px = kTextHeightPx;
  frame.rgb.resize(size_t(kTextWidthPx) * kTextHeightPx);
  std::array<Cell, kTextColumns* kTextRows> cells = display.cells;
  if (display.overlay.text_cells != nullptr) display.overlay.text_cells(cells.data());
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const Cell& cell = cells[row * kTextColumns + column];
      // All four high bits pick the background, with none kept for blinking: 0x1F gives 0xFFFFFF
      // on 0x0000AA.
      const uint32_t fg = kTextPalette[cell.attr & 0x0F];
      const uint32_t bg = kTextPalette[(cell.attr >> 4) & 0x0F];
      // The cursor counts from 1, the loops from 0.
      const bool cursor_here = show_cursor && display.cursor_visible &&
                               display.cursor_column == column + 1 && display.cursor_row == row + 1;
      for (int y = 0; y < kCellHeightPx; ++y) {
        uint8_t bits = kPcFont8x16[cell.ch][y];
        if (cursor_here && y >= kCursorFirstRow && y <= kCursorLastRow) bits = 0xFF;
        // Row 1, column 2, y 3 starts at (16 + 3) * 640 + 16 = 12176.
        uint32_t* out =
            &frame.rgb[size_t(row * kCellHeightPx + y) * kTextWidthPx + column * kCellWidthPx];
        for (int x = 0; x < kCellWidthPx; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

void ComposeGraphics(const Display& display, Frame& frame) {
  frame.width_px = kGraphicsWidthPx;
  frame.height_px = kGraphicsHeightPx;
  const std::array<uint32_t, 16> rgb_of_slot = GraphicsColours(display);
  const uint8_t* source = GraphicsAsShown(display);
  frame.rgb.resize(display.pixels.size());
  uint32_t* out = frame.rgb.data();
  for (size_t i = 0, n = frame.rgb.size(); i < n; ++i) out[i] = rgb_of_slot[source[i] & 0x0F];
}

}  // namespace

std::array<uint32_t, 16> GraphicsColours(const Display& display) {
  std::array<uint32_t, 16> rgb_of_slot;
  // Code 20 has bits 2 and 4 set, so red is 0xAA and green 0x55: 0xAA5500.
  for (int slot = 0; slot < 16; ++slot) rgb_of_slot[slot] = EgaToRgb(display.palette[slot] & 0x3F);
  return rgb_of_slot;
}

const uint8_t* GraphicsAsShown(const Display& display) {
  // Without a hook the caller gets the framebuffer itself, not a copy.
  if (display.overlay.graphics_pixels == nullptr) return display.pixels.data();
  static std::vector<uint8_t> shown;  // the pixels with the pointer drawn in, kept for next time
  // Refilled whole on each call, or the pointer drawn last time would stay in the picture.
  shown.assign(display.pixels.begin(), display.pixels.end());
  display.overlay.graphics_pixels(shown.data());
  return shown.data();
}

Frame ComposeFrame(bool show_cursor) {
  Frame frame;
  ComposeFrame(show_cursor, frame);
  return frame;
}

void ComposeFrame(bool show_cursor, Frame& frame) {
  const Display& display = TheDisplay();
  if (display.mode == DisplayMode::Text) {
    ComposeText(display, show_cursor, frame);
  } else {
    ComposeGraphics(display, frame);
  }
}

}  // namespace platform
