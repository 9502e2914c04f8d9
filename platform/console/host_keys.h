// The keys of a host's keyboard, named apart from any one window system, and what a PC program
// reads for each: ordinary keys their byte, extended keys a scan code, and the BIOS shift-state
// byte. Each host names its own key reports with these (sdl_input_map, web_input_map), so the
// mapping itself is written once. Pure functions, testable without a window.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// The keys that give a PC code of their own; printable characters come as text instead, which
// knows the keyboard layout. The keypad's keys are kPad0 to kPad9 and kPadPeriod (cursor and
// editing keys while Num Lock is off).
enum class HostKey : uint8_t {
  kOther,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPageUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPageDown,
  kInsert,
  kDelete,
  kPad0,
  kPad1,
  kPad2,
  kPad3,
  kPad4,
  kPad5,
  kPad6,
  kPad7,
  kPad8,
  kPad9,
  kPadPeriod,
  kEnter,
  kPadEnter,
  kBackspace,
  kTab,
  kEscape,
  kA,
  kZ = kA + 25,
  kLeftBracket,
  kBackslash,
  kRightBracket,
};

// The modifiers held with a key.
struct HostModifiers {
  bool left_shift = false, right_shift = false;
  bool ctrl = false;
  bool left_alt = false, right_alt = false;  // the right one is AltGr on many layouts
  bool num_lock = false;
  bool Shift() const { return left_shift || right_shift; }
  bool Alt() const { return left_alt || right_alt; }
};

// What one key press means.
struct KeyAction {
  // Nothing, a key for the keyboard buffer, an extended key (0 then its scan code), or full screen
  // on or off.
  enum class Kind { kNothing, kKey, kExtendedKey, kToggleFullScreen };
  Kind kind = Kind::kNothing;
  uint8_t code = 0;  // the byte of kKey, the scan code of kExtendedKey
  bool operator==(const KeyAction&) const = default;
};

// A key going down (or repeating), with the modifiers held.
KeyAction MapHostKey(HostKey key, HostModifiers mods);

// The PC codes of typed characters (UTF-8); characters the PC set lacks are dropped, and so is
// everything typed with Ctrl or the left Alt held (the PC gives no character for those).
std::vector<uint8_t> MapHostText(std::string_view utf8, HostModifiers mods);

// The BIOS shift-state byte (bits of namespace shift).
uint8_t ShiftStateOf(HostModifiers mods);

}  // namespace platform
