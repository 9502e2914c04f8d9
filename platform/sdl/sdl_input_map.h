// How SDL's keyboard and mouse reports become what a PC program reads: key codes (ordinary keys
// their byte, extended keys a scan code), the BIOS shift-state byte and the driver's button bits.
// Pure functions, so the mapping is testable without a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// What one key press in the window means.
struct KeyAction {
  // Nothing, a key for the keyboard buffer, an extended key (0 then its scan code), or full screen
  // on or off.
  enum class Kind { kNothing, kKey, kExtendedKey, kToggleFullScreen };
  Kind kind = Kind::kNothing;
  uint8_t code = 0;  // the byte of kKey, the scan code of kExtendedKey
  bool operator==(const KeyAction&) const = default;
};

// A key going down (or repeating), with the modifiers held. Printable characters give kNothing
// here: they arrive as text input, which knows the keyboard layout.
KeyAction MapKeyDown(SDL_Keycode sym, uint16_t mod);

// The PC codes of a text-input event's characters; characters the PC set lacks are dropped, and
// so is everything typed with Ctrl or the left Alt held (the PC gives no character for those).
std::vector<uint8_t> MapTextInput(std::string_view utf8, uint16_t mod);

// The BIOS shift-state byte (bits of namespace shift) for SDL's modifier state.
uint8_t ShiftStateOf(uint16_t mod);

// The driver's buttons held (bit 0 left, 1 right, 2 centre) for SDL's button mask.
unsigned PointerButtonsOf(uint32_t sdl_buttons);

}  // namespace platform
