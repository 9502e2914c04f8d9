// How SDL's keyboard and mouse reports become what a PC program reads: SDL's keys and modifiers
// named as the host keys (host_keys), whose mapping gives the key codes and the BIOS shift-state
// byte, and SDL's buttons as the driver's button bits. Pure functions, so the mapping is testable
// without a window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console/host_keys.h"

namespace platform {

// SDL's key and modifier state as host keys.
HostKey HostKeyOf(SDL_Keycode sym);
HostModifiers HostModifiersOf(uint16_t mod);

// A key going down (or repeating), with the modifiers held. Printable characters give kNothing
// here: they arrive as text input, which knows the keyboard layout.
KeyAction MapKeyDown(SDL_Keycode sym, uint16_t mod);

// The PC codes of a text-input event's characters (MapHostText).
std::vector<uint8_t> MapTextInput(std::string_view utf8, uint16_t mod);

// The BIOS shift-state byte (bits of namespace shift) for SDL's modifier state.
uint8_t ShiftStateOf(uint16_t mod);

// The driver's buttons held (bit 0 left, 1 right, 2 centre) for SDL's button mask.
unsigned PointerButtonsOf(uint32_t sdl_buttons);

}  // namespace platform
