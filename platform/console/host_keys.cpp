/*
 * Turns a key press and its held modifiers into the code a PC program reads, and typed text into
 * bytes of the PC character set. A press is tried in a fixed order: function keys, cursor and
 * editing keys, keys with a byte of their own, then Ctrl combinations. Whatever matches none of
 * these gives a default KeyAction of kind kNothing. Nothing is queued or remembered here, so the
 * result depends on the arguments alone.
 */
#include "platform/console/host_keys.h"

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

// F1 to F10 have consecutive codes in all four columns, so one offset serves them. F3 has offset 2
// and gives 61 plain, 86 with Shift, 96 with Ctrl and 106 with Alt.
std::optional<FunctionKeyCodes> FunctionKey(HostKey key) {
  if (key >= HostKey::kF1 && key <= HostKey::kF10) {
    const auto i = static_cast<uint8_t>(uint8_t(key) - uint8_t(HostKey::kF1));
    return FunctionKeyCodes{static_cast<uint8_t>(scan::kF1 + i), static_cast<uint8_t>(84 + i),
                            static_cast<uint8_t>(94 + i), static_cast<uint8_t>(104 + i)};
  }
  // F11 and F12 alternate within the modified codes (135 and 136 with Shift, 137 and 138 with
  // Ctrl), so the offset arithmetic above does not reach them.
  if (key == HostKey::kF11) return FunctionKeyCodes{scan::kF11, 135, 137, 139};
  if (key == HostKey::kF12) return FunctionKeyCodes{scan::kF12, 136, 138, 140};
  return std::nullopt;
}

// The editing and cursor keys, on their own block and on the keypad (the latter only while Num
// Lock is off; with it on the keypad types digits, which come as text).
constexpr std::array<std::pair<HostKey, uint8_t>, 10> kNavigationKeys = {{
    {HostKey::kHome, scan::kHome},
    {HostKey::kUp, scan::kUp},
    {HostKey::kPageUp, scan::kPgUp},
    {HostKey::kLeft, scan::kLeft},
    {HostKey::kRight, scan::kRight},
    {HostKey::kEnd, scan::kEnd},
    {HostKey::kDown, scan::kDown},
    {HostKey::kPageDown, scan::kPgDn},
    {HostKey::kInsert, scan::kIns},
    {HostKey::kDelete, scan::kDel},
}};
constexpr std::array<std::pair<HostKey, uint8_t>, 10> kKeypadNavigationKeys = {{
    {HostKey::kPad7, scan::kHome},
    {HostKey::kPad8, scan::kUp},
    {HostKey::kPad9, scan::kPgUp},
    {HostKey::kPad4, scan::kLeft},
    {HostKey::kPad6, scan::kRight},
    {HostKey::kPad1, scan::kEnd},
    {HostKey::kPad2, scan::kDown},
    {HostKey::kPad3, scan::kPgDn},
    {HostKey::kPad0, scan::kIns},
    {HostKey::kPadPeriod, scan::kDel},
}};

std::optional<uint8_t> Lookup(const auto& table, HostKey key) {
  for (const auto& [name, code] : table) {
    if (name == key) return code;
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

KeyAction MapHostKey(HostKey key, HostModifiers mods) {
  const bool with_shift = mods.Shift();
  const bool with_ctrl = mods.ctrl;
  const bool with_alt = mods.Alt();

  if (auto f = FunctionKey(key)) {
    // One modifier decides when several are held: Alt wins over Ctrl, and Ctrl over Shift.
    if (with_alt) return Extended(f->with_alt);
    if (with_ctrl) return Extended(f->with_ctrl);
    if (with_shift) return Extended(f->with_shift);
    return Extended(f->plain);
  }
  if (auto code = Lookup(kNavigationKeys, key)) return Extended(*code);
  // With Num Lock on, a keypad digit falls through to the empty result at the end, so it is not
  // reported both as a key and as text.
  if (!mods.num_lock) {
    if (auto code = Lookup(kKeypadNavigationKeys, key)) return Extended(*code);
  }

  switch (key) {
    case HostKey::kEnter:
    case HostKey::kPadEnter:
      // Ctrl+Alt+Enter is not the toggle; it goes on to the next line and gives 10.
      if (with_alt && !with_ctrl) return {KeyAction::Kind::kToggleFullScreen, 0};
      return Key(with_ctrl ? '\n' : key::kEnter);
    case HostKey::kBackspace:
      return Key(with_ctrl ? 127 : key::kBackspace);
    case HostKey::kTab:
      return with_shift ? Extended(kShiftTabScan) : Key(key::kTab);
    case HostKey::kEscape:
      return Key(key::kEsc);
    default:
      break;
  }

  // Letters count from 1, so Ctrl+C gives 3 and Ctrl+Z gives 26; Ctrl+[ gives 27, the same byte as
  // Escape.
  if (with_ctrl && !with_alt) {
    if (key >= HostKey::kA && key <= HostKey::kZ)
      return Key(static_cast<uint8_t>(uint8_t(key) - uint8_t(HostKey::kA) + 1));
    if (key == HostKey::kLeftBracket) return Key(key::kEsc);
    if (key == HostKey::kBackslash) return Key(28);
    if (key == HostKey::kRightBracket) return Key(29);
  }
  return {};
}

std::vector<uint8_t> MapHostText(std::string_view utf8, HostModifiers mods) {
  std::vector<uint8_t> codes;
  // The right Alt is not tested, because as AltGr it takes part in typing ordinary characters on
  // many layouts.
  if (mods.ctrl || mods.left_alt) return codes;
  size_t pos = 0;
  while (pos < utf8.size()) {
    // DecodeUtf8 advances pos, which is what ends this loop; a malformed sequence decodes to
    // U+FFFD, finds no PC code and is skipped.
    if (auto code = UnicodeToCp437(DecodeUtf8(utf8, pos))) codes.push_back(*code);
  }
  return codes;
}

// The bits combine, so left Shift with Ctrl gives 2 + 4 = 6; both Alt keys share one bit, and Num
// Lock has none here.
uint8_t ShiftStateOf(HostModifiers mods) {
  uint8_t state = 0;
  if (mods.right_shift) state |= shift::kRightShift;
  if (mods.left_shift) state |= shift::kLeftShift;
  if (mods.ctrl) state |= shift::kCtrl;
  if (mods.Alt()) state |= shift::kAlt;
  return state;
}

}  // namespace platform
