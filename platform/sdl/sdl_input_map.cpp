/*
 * Translates SDL key, text and mouse state into PC codes by table lookup and arithmetic, keeping
 * nothing between calls. A key press is tried in a fixed order, function keys, navigation keys, a
 * few editing keys, then Ctrl combinations, and the first match wins. A press that matches none
 * yields an empty action. The text path covers printable characters and drops what is typed with
 * Ctrl, so Ctrl+C is reported once, as a key.
 */
#include "platform/sdl/sdl_input_map.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/console/keyboard.h"
#include "platform/fonts/cp437.h"

namespace platform {

namespace {

constexpr uint8_t kShiftTabScan = 15;

// The BIOS gives each function key four scan codes: alone, with Shift, with Ctrl, with Alt.
struct FunctionKeyCodes {
  uint8_t plain, with_shift, with_ctrl, with_alt;
};

std::optional<FunctionKeyCodes> FunctionKey(SDL_Keycode sym) {
  // SDL numbers F1 to F10 consecutively, so one offset serves all four runs: F3 gives i = 2, hence
  // 86 with Shift, 96 with Ctrl and 106 with Alt.
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    const auto i = static_cast<uint8_t>(sym - SDLK_F1);
    return FunctionKeyCodes{static_cast<uint8_t>(scan::kF1 + i), static_cast<uint8_t>(84 + i),
                            static_cast<uint8_t>(94 + i), static_cast<uint8_t>(104 + i)};
  }
  // F11 and F12 cannot continue the runs above: 84 + 10 would be 94, which is already Ctrl+F1.
  if (sym == SDLK_F11) return FunctionKeyCodes{scan::kF11, 135, 137, 139};
  if (sym == SDLK_F12) return FunctionKeyCodes{scan::kF12, 136, 138, 140};
  return std::nullopt;
}

// The editing and cursor keys, on their own block and on the keypad (the latter only while Num
// Lock is off; with it on the keypad types digits, which come as text).
constexpr std::array<std::pair<SDL_Keycode, uint8_t>, 10> kNavigationKeys = {{
    {SDLK_HOME, scan::kHome},
    {SDLK_UP, scan::kUp},
    {SDLK_PAGEUP, scan::kPgUp},
    {SDLK_LEFT, scan::kLeft},
    {SDLK_RIGHT, scan::kRight},
    {SDLK_END, scan::kEnd},
    {SDLK_DOWN, scan::kDown},
    {SDLK_PAGEDOWN, scan::kPgDn},
    {SDLK_INSERT, scan::kIns},
    {SDLK_DELETE, scan::kDel},
}};
constexpr std::array<std::pair<SDL_Keycode, uint8_t>, 10> kKeypadNavigationKeys = {{
    {SDLK_KP_7, scan::kHome},
    {SDLK_KP_8, scan::kUp},
    {SDLK_KP_9, scan::kPgUp},
    {SDLK_KP_4, scan::kLeft},
    {SDLK_KP_6, scan::kRight},
    {SDLK_KP_1, scan::kEnd},
    {SDLK_KP_2, scan::kDown},
    {SDLK_KP_3, scan::kPgDn},
    {SDLK_KP_0, scan::kIns},
    {SDLK_KP_PERIOD, scan::kDel},
}};

std::optional<uint8_t> Lookup(const auto& table, SDL_Keycode sym) {
  for (const auto& [key, code] : table) {
    if (key == sym) return code;
  }
  return std::nullopt;
}

KeyAction Key(uint8_t code) {
  return {KeyAction::Kind::kKey, code};
}
KeyAction Extended(uint8_t scan_code) {
  return {KeyAction::Kind::kExtendedKey, scan_code};
}

}  // namespace

KeyAction MapKeyDown(SDL_Keycode sym, uint16_t mod) {
  const bool with_shift = mod & KMOD_SHIFT;
  const bool with_ctrl = mod & KMOD_CTRL;
  const bool with_alt = mod & KMOD_ALT;

  // With several modifiers held, Alt outranks Ctrl and Ctrl outranks Shift: Ctrl+Shift+F1 gives
  // 94.
  if (auto f = FunctionKey(sym)) {
    if (with_alt) return Extended(f->with_alt);
    if (with_ctrl) return Extended(f->with_ctrl);
    if (with_shift) return Extended(f->with_shift);
    return Extended(f->plain);
  }
  if (auto code = Lookup(kNavigationKeys, sym)) return Extended(*code);
  if (!(mod & KMOD_NUM)) {
    if (auto code = Lookup(kKeypadNavigationKeys, sym)) return Extended(*code);
  }

  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // Only Alt without Ctrl toggles full screen; Ctrl+Alt+Enter goes on to the next line and
      // sends '\n'.
      if (with_alt && !with_ctrl) return {KeyAction::Kind::kToggleFullScreen, 0};
      return Key(with_ctrl ? '\n' : key::kEnter);
    case SDLK_BACKSPACE:
      return Key(with_ctrl ? 127 : key::kBackspace);
    case SDLK_TAB:
      return with_shift ? Extended(kShiftTabScan) : Key(key::kTab);
    case SDLK_ESCAPE:
      return Key(key::kEsc);
    default:
      break;
  }

  if (with_ctrl && !with_alt) {
    // Letter keycodes are the lowercase ones even with Shift held, so Ctrl+C and Ctrl+Shift+C both
    // give 3.
    if (sym >= SDLK_a && sym <= SDLK_z) return Key(static_cast<uint8_t>(sym - SDLK_a + 1));
    if (sym == SDLK_LEFTBRACKET) return Key(key::kEsc);
    if (sym == SDLK_BACKSLASH) return Key(28);
    if (sym == SDLK_RIGHTBRACKET) return Key(29);
  }
  return {};
}

std::vector<uint8_t> MapTextInput(std::string_view utf8, uint16_t mod) {
  std::vector<uint8_t> codes;
  // The right Alt is let through because many layouts use it as AltGr to type characters.
  if (mod & (KMOD_CTRL | KMOD_LALT)) return codes;
  size_t pos = 0;
  while (pos < utf8.size()) {
    // The loop has no step of its own: it ends only because DecodeUtf8 moves `pos` forward.
    if (auto code = UnicodeToCp437(DecodeUtf8(utf8, pos))) codes.push_back(*code);
  }
  return codes;
}

uint8_t ShiftStateOf(uint16_t mod) {
  uint8_t state = 0;
  if (mod & KMOD_RSHIFT) state |= shift::kRightShift;
  if (mod & KMOD_LSHIFT) state |= shift::kLeftShift;
  if (mod & KMOD_CTRL) state |= shift::kCtrl;
  if (mod & KMOD_ALT) state |= shift::kAlt;
  return state;
}

unsigned PointerButtonsOf(uint32_t sdl_buttons) {
  unsigned buttons = 0;
  // SDL orders its mask left, middle, right, so the bits cannot be copied: left and middle held
  // are 3 there and 5 here.
  if (sdl_buttons & SDL_BUTTON_LMASK) buttons |= 1;
  if (sdl_buttons & SDL_BUTTON_RMASK) buttons |= 2;
  if (sdl_buttons & SDL_BUTTON_MMASK) buttons |= 4;
  return buttons;
}

}  // namespace platform
