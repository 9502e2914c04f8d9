/*
 * Translates SDL's key codes, modifier bits and button masks into the platform's host types. Key
 * presses and text then go to the shared MapHostKey and MapHostText, so SDL values stop here.
 * Nothing is kept between calls.
 */
#include "platform/sdl/detail/sdl_input_map.h"

#include <array>
#include <utility>

namespace platform {

namespace {

// The size must match the rows: with fewer, the zero-filled rest would match key code 0,
// SDLK_UNKNOWN.
constexpr std::array<std::pair<SDL_Keycode, HostKey>, 40> kSdlKeys = {{
    {SDLK_F1, HostKey::kF1},
    {SDLK_F2, HostKey::kF2},
    {SDLK_F3, HostKey::kF3},
    {SDLK_F4, HostKey::kF4},
    {SDLK_F5, HostKey::kF5},
    {SDLK_F6, HostKey::kF6},
    {SDLK_F7, HostKey::kF7},
    {SDLK_F8, HostKey::kF8},
    {SDLK_F9, HostKey::kF9},
    {SDLK_F10, HostKey::kF10},
    {SDLK_F11, HostKey::kF11},
    {SDLK_F12, HostKey::kF12},
    {SDLK_HOME, HostKey::kHome},
    {SDLK_UP, HostKey::kUp},
    {SDLK_PAGEUP, HostKey::kPageUp},
    {SDLK_LEFT, HostKey::kLeft},
    {SDLK_RIGHT, HostKey::kRight},
    {SDLK_END, HostKey::kEnd},
    {SDLK_DOWN, HostKey::kDown},
    {SDLK_PAGEDOWN, HostKey::kPageDown},
    {SDLK_INSERT, HostKey::kInsert},
    {SDLK_DELETE, HostKey::kDelete},
    {SDLK_KP_0, HostKey::kPad0},
    {SDLK_KP_1, HostKey::kPad1},
    {SDLK_KP_2, HostKey::kPad2},
    {SDLK_KP_3, HostKey::kPad3},
    {SDLK_KP_4, HostKey::kPad4},
    {SDLK_KP_5, HostKey::kPad5},
    {SDLK_KP_6, HostKey::kPad6},
    {SDLK_KP_7, HostKey::kPad7},
    {SDLK_KP_8, HostKey::kPad8},
    {SDLK_KP_9, HostKey::kPad9},
    {SDLK_KP_PERIOD, HostKey::kPadPeriod},
    {SDLK_RETURN, HostKey::kEnter},
    {SDLK_KP_ENTER, HostKey::kPadEnter},
    {SDLK_BACKSPACE, HostKey::kBackspace},
    {SDLK_TAB, HostKey::kTab},
    {SDLK_ESCAPE, HostKey::kEscape},
    {SDLK_LEFTBRACKET, HostKey::kLeftBracket},
    {SDLK_RIGHTBRACKET, HostKey::kRightBracket},
}};

}  // namespace

HostKey HostKeyOf(SDL_Keycode sym) {
  // Relies on HostKey's letters running on from kA in alphabetical order, as SDL's do: SDLK_c is 2
  // past SDLK_a and gives kA + 2.
  if (sym >= SDLK_a && sym <= SDLK_z) return HostKey(uint8_t(HostKey::kA) + (sym - SDLK_a));
  if (sym == SDLK_BACKSLASH) return HostKey::kBackslash;
  for (const auto& [sdl, key] : kSdlKeys) {
    if (sdl == sym) return key;
  }
  // Keys without a row still get a value, so callers need no failure case.
  return HostKey::kOther;
}

HostModifiers HostModifiersOf(uint16_t mod) {
  HostModifiers mods;
  mods.left_shift = mod & KMOD_LSHIFT;
  mods.right_shift = mod & KMOD_RSHIFT;
  // KMOD_CTRL holds both Ctrl bits, so either key sets it, while Shift and Alt keep their sides
  // apart.
  mods.ctrl = mod & KMOD_CTRL;
  mods.left_alt = mod & KMOD_LALT;
  mods.right_alt = mod & KMOD_RALT;
  mods.num_lock = mod & KMOD_NUM;
  return mods;
}

KeyAction MapKeyDown(SDL_Keycode sym, uint16_t mod) {
  return MapHostKey(HostKeyOf(sym), HostModifiersOf(mod));
}

std::vector<uint8_t> MapTextInput(std::string_view utf8, uint16_t mod) {
  return MapHostText(utf8, HostModifiersOf(mod));
}

uint8_t ShiftStateOf(uint16_t mod) {
  // Calls the overload that takes HostModifiers, not itself.
  return ShiftStateOf(HostModifiersOf(mod));
}

// SDL numbers the middle button before the right one, so the mask can't be passed on as it is:
// left and right held is 5 in SDL's mask and 3 here.
unsigned PointerButtonsOf(uint32_t sdl_buttons) {
  unsigned buttons = 0;
  if (sdl_buttons & SDL_BUTTON_LMASK) buttons |= 1;
  if (sdl_buttons & SDL_BUTTON_RMASK) buttons |= 2;
  if (sdl_buttons & SDL_BUTTON_MMASK) buttons |= 4;
  return buttons;
}

}  // namespace platform
