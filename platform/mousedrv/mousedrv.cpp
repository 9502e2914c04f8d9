/*
 * Emulates a mouse driver: it turns the host's pointer reports into a position, button records,
 * motion counts and event calls, and draws the program's pointer over the screen. Everything lives
 * in one driver state, which Reset replaces whole; until a Reset finds a device attached, the
 * other calls change no driver state and return defaults. Reset also hooks the report sink and the
 * two overlay painters. Calls that may change the picture note PointerShown first, make the
 * change, then call Refresh with the old answer.
 */
#include "platform/mousedrv/mousedrv.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/mousedrv/pointer_input.h"

namespace platform::mousedrv {

namespace {

constexpr int kMaxMaskWords = kMaxPointerWords * kMaxPointerRows;
constexpr int kDefaultHorizontalRatio = 8, kDefaultVerticalRatio = 16;
constexpr int kDefaultDoubleSpeed = 64;
constexpr int kPages = 8;
constexpr uint16_t kDefaultTextScreenMask = 0x77FF, kDefaultTextCursorMask = 0x7700;

// The driver's own pointer after a reset: an arrow whose tip is the hot spot (0, 0).
constexpr auto kStandardArrow = PointerMasks<1, kStandardPointerSize>({
    "#.........",
    "##........",
    "#o#.......",
    "#oo#......",
    "#ooo#.....",
    "#oooo#....",
    "#ooooo#...",
    "#oooooo#..",
    "#ooooooo#.",
    "#oooo#####",
    "#o#oo#....",
    "##.#oo#...",
    "#..#oo#...",
    "....#oo#..",
    "....#oo#..",
    ".....##...",
});

// The changes of one button in one direction since the count was last taken, with the pointer's
// place at the latest one.
struct ButtonRecord {
  uint16_t count = 0;
  int16_t x = 0;
  int16_t y = 0;
};

// The masks are packed for the current shape: words_per_row * rows screen words, then as many
// cursor words. The second half therefore starts at a different index for each shape.
struct GraphicsPointer {
  int hot_x = kArrowHotX;
  int hot_y = kArrowHotY;
  int words_per_row = 1;
  int rows = kStandardPointerSize;
  std::array<uint16_t, 2 * kMaxMaskWords> masks{};
};

struct TextPointer {
  int kind = 0;
  uint16_t screen_mask = kDefaultTextScreenMask;
  uint16_t cursor_mask = kDefaultTextCursorMask;
};

struct DriverState {
  bool present = false;  // the last reset found a device; before any reset there is no driver
  int x = 0;
  int y = 0;
  uint16_t buttons = 0;
  // The pointer shows only at 0. Each hide lowers the counter and each show raises it, so two
  // hides need two shows.
  int show_counter = -1;
  int x_min = 0, x_max = kGraphicsWidthPx - 1;
  int y_min = 0, y_max = kGraphicsHeightPx - 1;
  std::array<ButtonRecord, kButtons> presses{};
  std::array<ButtonRecord, kButtons> releases{};
  uint16_t motion_x = 0, motion_y = 0;   // since the last 0x0B
  uint16_t raw_x = 0, raw_y = 0;         // since the reset, for the event routine
  int remainder_x = 0, remainder_y = 0;  // eighths of a mickey not yet counted
  int ratio_x = kDefaultHorizontalRatio, ratio_y = kDefaultVerticalRatio;
  int double_speed = kDefaultDoubleSpeed;
  EventHandler handler;
  int untaken = 0;  // the routine's calls whose events the program has not taken
  int page = 0;
  GraphicsPointer graphics;
  TextPointer text;
};

// Where the host last put the pointing device; a reset of the driver does not move the hardware.
struct HostPointer {
  bool known = false;
  int x = 0;
  int y = 0;
};

constinit DriverState driver;
constinit HostPointer host;
// Outlives a Reset, which copies it into the driver state. Constant initialisation matters: a
// later run-time initialiser would overwrite what the early constructor stored.
constinit bool attached = true;

// The C library calls the program's constructors with the program's arguments. Priority 101 runs
// this one before every static object's constructor, so the mouse library's reset at static
// initialisation already knows. (WebAssembly's constructors take no arguments; a page always has
// its pointer.)
#ifndef __EMSCRIPTEN__
__attribute__((constructor(101))) void ReadNoMouseArgument(int argc, char** argv, char**) {
  if (argv != nullptr && ArgumentsAskForNoMouse(argc, argv)) attached = false;
}
#endif

}  // namespace

// The screen shows page 0, so a pointer put on another page is hidden whatever its counter says.
bool PointerShown() {
  return driver.present && driver.show_counter == 0 && driver.page == 0;
}

namespace {

void DrawGraphicsPointer(uint8_t* pixels) {
  if (!PointerShown()) return;
  const GraphicsPointer& pointer = driver.graphics;
  // The hot spot lies at the driver's position, so the shape may start left of or above the
  // screen; the loops skip pixels outside it.
  const int left = driver.x - pointer.hot_x;
  const int top = driver.y - pointer.hot_y;
  const int mask_words = pointer.words_per_row * pointer.rows;
  for (int row = 0; row < pointer.rows; ++row) {
    const int y = top + row;
    if (y < 0 || y >= kGraphicsHeightPx) continue;
    for (int column = 0; column < pointer.words_per_row * 16; ++column) {
      const int x = left + column;
      if (x < 0 || x >= kGraphicsWidthPx) continue;
      const int word = row * pointer.words_per_row + column / 16;
      // The highest bit is the leftmost pixel: column 17 is bit 0x4000 of the row's second word.
      const uint16_t bit = uint16_t(0x8000u >> (column % 16));
      uint8_t& pixel = pixels[y * kGraphicsWidthPx + x];
      // A clear screen bit blackens the pixel, then a set cursor bit flips its low four bits.
      // Pixel 5 becomes 15 with screen 0 and cursor 1, stays 5 with 1 and 0, and becomes 10 with 1
      // and 1.
      if ((pointer.masks[word] & bit) == 0) pixel = 0;
      if (pointer.masks[mask_words + word] & bit) pixel ^= 0x0F;
    }
  }
}

void DrawTextPointer(Cell* cells) {
  if (!PointerShown()) return;
  const int column = driver.x / kCellWidthPx;
  const int row = driver.y / kCellHeightPx;
  if (column < 0 || column >= kTextColumns || row < 0 || row >= kTextRows) return;
  Cell& cell = cells[row * kTextColumns + column];
  if (driver.text.kind == 0) {
    // The attribute is the high byte, as in the masks. With the default masks, an A in attribute
    // 0x07 is 0x0741; the AND keeps it and the XOR gives 0x7041, the same letter in attribute
    // 0x70.
    const uint16_t shown =
        ((cell.attr << 8 | cell.ch) & driver.text.screen_mask) ^ driver.text.cursor_mask;
    cell.ch = uint8_t(shown & 0xFF);
    cell.attr = uint8_t(shown >> 8);
  } else {
    // Swaps the foreground and background halves: 0x1F becomes 0xF1.
    cell.attr = uint8_t(cell.attr << 4 | cell.attr >> 4);
  }
}

// After anything that may change what the pointer looks like: the host presents again when the
// pointer was or is shown, and hides its own pointer while the program uses this one.
void Refresh(bool was_shown) {
  // The caller must take was_shown before its change; otherwise a pointer just hidden would cause
  // no redraw and stay on the screen.
  Display& display = DisplayAsDrawn();
  const bool hide_host = driver.present && (PointerShown() || driver.handler.mask != 0);
  if (was_shown || PointerShown() || hide_host != display.overlay.hide_host_pointer)
    display.Touch();
  display.overlay.hide_host_pointer = hide_host;
}

// Turns pixels into mickeys at ratio mickeys for 8 pixels, carrying the rest so that slow motion
// isn't lost. At ratio 3, 3 pixels make 9 eighths: 1 mickey, with 1 eighth kept. Leftward motion
// mirrors this, as division and remainder both round toward zero. The counters wrap at 16 bits.
void CountMickeys(int pixels, int ratio, int& remainder, uint16_t& motion, uint16_t& raw) {
  const int eighths = pixels * ratio + remainder;
  const int mickeys = eighths / 8;
  remainder = eighths % 8;
  motion = uint16_t(motion + mickeys);
  raw = uint16_t(raw + mickeys);
}

// std::clamp needs each minimum at or below its maximum, which SetLimits ensures by swapping.
void PlacePointer(int x, int y) {
  driver.x = std::clamp(x, driver.x_min, driver.x_max);
  driver.y = std::clamp(y, driver.y_min, driver.y_max);
}

// The order matters: motion is counted first, then the pointer moves, then buttons are recorded at
// the new place, and the program's routine runs last, when the driver state is complete.
void OnReport(const PointerReport& report) {
  if (!driver.present) return;
  const bool was_shown = PointerShown();
  // Distances come from the host's raw positions, not the clamped pointer, so motion still counts
  // while the pointer is stopped at a limit. The first report has nothing to measure from and
  // counts none.
  if (host.known) {
    CountMickeys(report.x - host.x, driver.ratio_x, driver.remainder_x, driver.motion_x,
                 driver.raw_x);
    CountMickeys(report.y - host.y, driver.ratio_y, driver.remainder_y, driver.motion_y,
                 driver.raw_y);
  }
  host = {true, report.x, report.y};

  uint16_t events = 0;
  const int old_x = driver.x, old_y = driver.y;
  PlacePointer(report.x, report.y);
  if (driver.x != old_x || driver.y != old_y) events |= kMoved;
  // Drops bits of buttons the driver doesn't report, so they can't cause events.
  const uint16_t held = report.buttons & ((1u << kButtons) - 1);
  for (int button = 0; button < kButtons; ++button) {
    const uint16_t bit = uint16_t(1u << button);
    const bool now_down = held & bit, was_down = driver.buttons & bit;
    if (now_down == was_down) continue;
    ButtonRecord& record = now_down ? driver.presses[button] : driver.releases[button];
    record = {uint16_t(record.count + 1), int16_t(driver.x), int16_t(driver.y)};
    // Each button has its own pair of event bits, two places above the previous button's.
    events |= uint16_t((now_down ? kLeftPressed : kLeftReleased) << (2 * button));
  }
  driver.buttons = held;
  // Button changes alone don't alter the picture, so only a move asks for a redraw.
  if (events & kMoved) Refresh(was_shown);

  const uint16_t calls = events & driver.handler.mask;
  if (calls != 0 && driver.handler.routine != nullptr) {
    // Counted before the call, so a routine that reports its event taken at once finds it in the
    // count.
    ++driver.untaken;
    driver.handler.routine(calls, held, uint16_t(driver.x), uint16_t(driver.y), driver.raw_x,
                           driver.raw_y);
  }
}

// Reading clears the count but keeps the position, so a second read gives 0 at the same place. A
// button out of range gets only the buttons now held.
ButtonTally TakeTally(std::array<ButtonRecord, kButtons>& records, int button) {
  if (!driver.present) return {};
  ButtonTally tally;
  tally.buttons = driver.buttons;
  if (button < 0 || button >= kButtons) return tally;
  ButtonRecord& record = records[button];
  tally.count = record.count;
  tally.x = record.x;
  tally.y = record.y;
  record.count = 0;
  return tally;
}

// low and high refer to the driver's own fields, so the pointer is placed again under the new
// limits. Limits of 500 and 100 become 100 to 500, and a pointer at 50 moves to 100.
void SetLimits(int min, int max, int& low, int& high) {
  if (!driver.present) return;
  const bool was_shown = PointerShown();
  if (min > max) std::swap(min, max);
  low = min;
  high = max;
  PlacePointer(driver.x, driver.y);
  Refresh(was_shown);
}

}  // namespace

ResetResult Reset() {
  const bool was_shown = PointerShown();
  // Drops the handler, limits, counts and shape and leaves the pointer hidden. The host's last
  // position is kept apart, so the next report still measures from it.
  driver = DriverState{};
  driver.present = attached;
  Display& display = DisplayAsDrawn();
  if (!driver.present) {
    // Without a device the painters and the sink are unhooked, so neither reports nor drawing
    // reach the driver.
    display.overlay.text_cells = nullptr;
    display.overlay.graphics_pixels = nullptr;
    SetPointerSink(nullptr);
    Refresh(was_shown);
    return {};
  }
  // Only the vertical range depends on the mode at the time of the reset. The pointer starts in
  // the middle: a range of 0 to 199 puts it at 100.
  driver.y_max = (display.mode == DisplayMode::Text ? kTextHeightPx : kGraphicsHeightPx) - 1;
  driver.x = (driver.x_max + 1) / 2;
  driver.y = (driver.y_max + 1) / 2;
  std::copy(kStandardArrow.begin(), kStandardArrow.end(), driver.graphics.masks.begin());
  display.overlay.text_cells = DrawTextPointer;
  display.overlay.graphics_pixels = DrawGraphicsPointer;
  SetPointerSink(OnReport);
  Refresh(was_shown);
  return {true, kButtons};
}

void ShowPointer() {
  // Stops at 0, so surplus shows don't pile up and the next hide takes effect at once.
  if (!driver.present || driver.show_counter == 0) return;
  const bool was_shown = PointerShown();
  ++driver.show_counter;
  Refresh(was_shown);
}

void HidePointer() {
  if (!driver.present) return;
  const bool was_shown = PointerShown();
  --driver.show_counter;
  Refresh(was_shown);
}

PositionState GetPosition() {
  if (!driver.present) return {};
  return {driver.buttons, int16_t(driver.x), int16_t(driver.y)};
}

void SetPosition(int x, int y) {
  if (!driver.present) return;
  const bool was_shown = PointerShown();
  PlacePointer(x, y);
  // The host gets the clamped position, so its pointer and the driver's start the next motion from
  // the same place.
  TheHost().WarpPointer(driver.x, driver.y);
  Refresh(was_shown);
}

ButtonTally GetPressData(int button) {
  return TakeTally(driver.presses, button);
}
ButtonTally GetReleaseData(int button) {
  return TakeTally(driver.releases, button);
}

void SetHorizontalLimits(int min, int max) {
  SetLimits(min, max, driver.x_min, driver.x_max);
}
void SetVerticalLimits(int min, int max) {
  SetLimits(min, max, driver.y_min, driver.y_max);
}

void SetGraphicsPointer(int hot_x, int hot_y, const uint16_t* masks) {
  SetLargeGraphicsPointer(1, kStandardPointerSize, hot_x, hot_y, masks);
}

void SetLargeGraphicsPointer(int words_per_row, int rows, int hot_x, int hot_y,
                             const uint16_t* masks) {
  if (!driver.present || masks == nullptr) return;
  // A shape that doesn't fit the mask array is refused before anything changes, and the old
  // pointer stays.
  if (words_per_row < 1 || words_per_row > kMaxPointerWords || rows < 1 || rows > kMaxPointerRows) {
    return;
  }
  const bool was_shown = PointerShown();
  GraphicsPointer& pointer = driver.graphics;
  pointer.hot_x = hot_x;
  pointer.hot_y = hot_y;
  pointer.words_per_row = words_per_row;
  pointer.rows = rows;
  // Copies both halves, so the caller must supply 2 * words_per_row * rows words: 32 for a
  // standard pointer of 16 rows.
  std::copy(masks, masks + 2 * words_per_row * rows, pointer.masks.begin());
  Refresh(was_shown);
}

void SetTextPointer(int kind, uint16_t screen_mask, uint16_t cursor_mask) {
  if (!driver.present) return;
  const bool was_shown = PointerShown();
  driver.text = {kind == 0 ? 0 : 1, screen_mask, cursor_mask};
  Refresh(was_shown);
}

// Clears only these counters; the raw ones given to the event routine run on until a reset. The
// wrapped value is read as signed: 0xFFFD is -3.
Motion ReadMotionCounters() {
  if (!driver.present) return {};
  const Motion motion{int16_t(driver.motion_x), int16_t(driver.motion_y)};
  driver.motion_x = driver.motion_y = 0;
  return motion;
}

void SetMickeyRatio(int horizontal, int vertical) {
  if (!driver.present || horizontal < 1 || vertical < 1) return;
  driver.ratio_x = horizontal;
  driver.ratio_y = vertical;
}

void SetDoubleSpeedThreshold(int mickeys_per_second) {
  if (!driver.present) return;
  driver.double_speed = mickeys_per_second == 0 ? kDefaultDoubleSpeed : mickeys_per_second;
}

int DoubleSpeedThreshold() {
  return driver.present ? driver.double_speed : 0;
}

EventHandler ExchangeEventHandler(const EventHandler& handler) {
  if (!driver.present) return {};
  const bool was_shown = PointerShown();
  const EventHandler previous = driver.handler;
  driver.handler = handler;
  // Events still counted were raised for the previous routine. The redraw check follows because a
  // handler with a mask hides the host's pointer even while the driver's is hidden.
  driver.untaken = 0;
  Refresh(was_shown);
  return previous;
}

void SetPointerPage(int page) {
  if (!driver.present || page < 0 || page >= kPages) return;
  const bool was_shown = PointerShown();
  driver.page = page;
  Refresh(was_shown);
}

int GetPointerPage() {
  return driver.present ? driver.page : 0;
}

DriverInfo GetDriverInfo() {
  if (!driver.present) return {};
  return {kMajorVersion, kMinorVersion, kDeviceTypePs2, kIrqPs2};
}

void SetDeviceAttached(bool is_attached) {
  // Takes effect at the next Reset; a driver already present goes on working.
  attached = is_attached;
}
bool DeviceAttached() {
  return attached;
}

bool ArgumentsAskForNoMouse(int argc, const char* const* argv) {
  // Skips the program's name and accepts only the exact word. It also runs before static objects
  // are constructed, so it must not rely on them.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && std::strcmp(argv[i], "--no-mouse") == 0) return true;
  }
  return false;
}

int EventsUntaken() {
  return driver.untaken;
}

void EventTaken() {
  // Stops at 0, because a reset, a new handler or EventsDropped may have cleared the count before
  // the program takes its event.
  if (driver.untaken > 0) --driver.untaken;
}

void EventsDropped() {
  driver.untaken = 0;
}

}  // namespace platform::mousedrv
