// The pointing-device driver: the services of the PC mouse driver interface (software interrupt
// 0x33) that the mouse library needs, numbered as there, fed by the host's pointer reports. The
// driver's pointer is laid over the picture when the screen is presented (the display's Overlay);
// it never writes into the framebuffer. Reports arrive inside platform::Poll, and the registered
// event routine is called right there: that is "interrupt time" on this platform.
//
// Whether a device exists is decided at each reset: none when the program's arguments hold
// --no-mouse (read from the arguments the C library passes to the program's constructors, before
// any static object is built, since the mouse library resets the driver from one) or after
// SetDeviceAttached(false). Without a device every service does nothing and answers 0.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace platform::mousedrv {

constexpr int kButtons = 3;
// Condition bits of reports and event masks; the same as the mouse library's.
constexpr uint16_t kMoved = 1;
constexpr uint16_t kLeftPressed = 2, kLeftReleased = 4;
constexpr uint16_t kRightPressed = 8, kRightReleased = 16;
constexpr uint16_t kCenterPressed = 32, kCenterReleased = 64;

// What the identification service (0x24) reports: version 8.20 (the minor number in BCD, as the
// PC's drivers give it), a PS/2 device, whose interrupt line the interface reports as 0.
constexpr uint8_t kMajorVersion = 8, kMinorVersion = 0x20, kDeviceTypePs2 = 4, kIrqPs2 = 0;

// 0x00: whether a device is there and how many buttons it has. Besides answering, puts the driver
// in its start state: pointer hidden (counter -1) in the middle of the screen, limits the whole
// screen of the current display mode (640x400 text, 640x480 graphics), the standard arrow and the
// default text pointer, mickey ratio 8 across and 16 down, double-speed threshold 64, no event
// routine, counts cleared, display page 0.
struct ResetResult {
  bool present = false;
  uint16_t buttons = 0;
};
ResetResult Reset();

// 0x01 and 0x02: the show/hide counter; the pointer is shown while it is 0, and show never takes it
// above 0.
void ShowPointer();
void HidePointer();

// Whether the driver's pointer is laid over the picture: a device, the counter at 0, page 0. Not a
// driver service: what the headless script reports.
bool PointerShown();

// 0x03: the buttons held and the pointer's position. `buttons` bit 0 left, 1 right, 2 centre.
struct PositionState {
  uint16_t buttons = 0;
  int16_t x = 0;
  int16_t y = 0;
};
PositionState GetPosition();
// 0x04, kept inside the limits. Like the PC's, no report and no call of the event routine follows.
void SetPosition(int x, int y);

// 0x05 and 0x06 for button 0 (left), 1 (right) or 2 (centre): presses (releases) since the last
// such question, which clears the count, and where the last one happened. Another button number
// gives the buttons held and zeros.
struct ButtonTally {
  uint16_t buttons = 0;
  uint16_t count = 0;
  int16_t x = 0;
  int16_t y = 0;
};
ButtonTally GetPressData(int button);
ButtonTally GetReleaseData(int button);

// 0x07 and 0x08: confine the pointer; the two ends are taken in either order.
void SetHorizontalLimits(int min, int max);
void SetVerticalLimits(int min, int max);

// A standard pointer's rows and pixels a row; the driver's own arrow, after a reset, has its hot
// spot at (kArrowHotX, kArrowHotY).
constexpr int kStandardPointerSize = 16;
constexpr int kArrowHotX = 0, kArrowHotY = 0;

// 0x09: a standard graphics pointer, 16 screen-mask words then 16 cursor-mask words, one word a
// row, bit 15 the leftmost pixel. Each pixel shown is ANDed with the screen mask, then XORed with
// the cursor mask. The driver keeps its own copy.
void SetGraphicsPointer(int hot_x, int hot_y, const uint16_t* masks);
// Builds graphics-pointer masks at compile time from rows of characters, `Words` words by `Rows`
// rows per mask, the screen mask first: '.' the screen shows through, '#' black, 'o' white, '~' the
// screen inverted. Rows not given, and pixels past a row's end, show the screen.
template <int Words, int Rows>
constexpr std::array<uint16_t, 2 * Words * Rows> PointerMasks(
    std::initializer_list<std::string_view> art) {
  std::array<uint16_t, 2 * Words * Rows> masks{};
  for (int word = 0; word < Words * Rows; ++word) masks[word] = 0xFFFF;
  if (art.size() > size_t(Rows)) throw std::invalid_argument("pointer picture: too many rows");
  int row = 0;
  for (std::string_view line : art) {
    if (line.size() > size_t(Words) * 16)
      throw std::invalid_argument("pointer picture: row too wide");
    for (size_t column = 0; column < line.size(); ++column) {
      const int word = row * Words + int(column / 16);
      const uint16_t bit = uint16_t(0x8000u >> (column % 16));
      uint16_t& screen = masks[word];
      uint16_t& cursor = masks[Words * Rows + word];
      switch (line[column]) {
        case '.':
          break;
        case '#':
          screen &= uint16_t(~bit);
          break;
        case 'o':
          screen &= uint16_t(~bit);
          cursor |= bit;
          break;
        case '~':
          cursor |= bit;
          break;
        default:
          throw std::invalid_argument("pointer picture: unknown character");
      }
    }
    ++row;
  }
  return masks;
}

// 0x12: a large graphics pointer, `words_per_row` words by `rows` rows per mask, the screen mask
// first; up to kMaxPointerWords by kMaxPointerRows, anything larger is refused (the pointer stays).
constexpr int kMaxPointerWords = 8, kMaxPointerRows = 64;
void SetLargeGraphicsPointer(int words_per_row, int rows, int hot_x, int hot_y,
                             const uint16_t* masks);

// 0x0A: kind 0 a software pointer (the cell, character in the low byte and attribute in the high
// one, is ANDed with `screen_mask` and XORed with `cursor_mask`); kind 1 the hardware cursor's scan
// lines. The console's one hardware cursor belongs to the console, so a hardware pointer is shown
// as its cell with foreground and background swapped. In text mode the cell under (x, y) is (x / 8,
// y / 16).
void SetTextPointer(int kind, uint16_t screen_mask, uint16_t cursor_mask);

// 0x0B: mickeys moved since the last question, which clears them. They count the host's motion,
// also past the limits; the very first report of a run has no earlier position and counts none.
struct Motion {
  int16_t x = 0;
  int16_t y = 0;
};
Motion ReadMotionCounters();
// 0x0F: mickeys per 8 pixels, 1 or more (anything else is ignored). The host reports positions, so
// the ratio turns the pixels moved into the mickeys counted, not the other way round.
void SetMickeyRatio(int horizontal, int vertical);
// 0x13: mickeys a second above which a relative device moves the pointer at double speed; 0 means
// the default, 64. Kept and nothing more: the host's positions are absolute and already
// accelerated.
void SetDoubleSpeedThreshold(int mickeys_per_second);
int DoubleSpeedThreshold();

// 0x14: the event routine and the conditions it is called for. The driver calls it from the report
// with the conditions that happened and are in the mask, the buttons held, the position and the
// running mickey counts, across and down (16 bits, wrapping). Returns the registration it replaces.
using EventRoutine = void (*)(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y,
                              uint16_t x_mickeys, uint16_t y_mickeys);
// A registration: the routine and the conditions it is called for.
struct EventHandler {
  uint16_t mask = 0;
  EventRoutine routine = nullptr;
};
EventHandler ExchangeEventHandler(const EventHandler& handler);

// Not a driver service: how a program's event ring tells the driver that it took (or dropped) what
// the event routine was given, so that a headless script, like a hand, never reports faster than
// the program takes (HeadlessHost). EventsUntaken counts the routine's calls since the last
// registration (ExchangeEventHandler) or reset less the events taken; EventTaken takes one off
// (never below 0: a ring may hold events of its own, an auto-repeat), EventsDropped all of them
// (the ring was emptied).
int EventsUntaken();
void EventTaken();
void EventsDropped();

// 0x1D and 0x1E: the display page the pointer is drawn on, 0 to 7; the display has page 0 only, so
// on any other the pointer is not seen.
void SetPointerPage(int page);
int GetPointerPage();

// 0x24: what the driver says of itself, its version, device type and interrupt line.
struct DriverInfo {
  uint8_t major_version = 0;
  uint8_t minor_version = 0;
  uint8_t type = 0;
  uint8_t irq = 0;
};
DriverInfo GetDriverInfo();

// Whether the next reset finds a device.
void SetDeviceAttached(bool attached);
bool DeviceAttached();
// Whether a program's arguments ask to start without a device (one of them is --no-mouse).
bool ArgumentsAskForNoMouse(int argc, const char* const* argv);

}  // namespace platform::mousedrv
