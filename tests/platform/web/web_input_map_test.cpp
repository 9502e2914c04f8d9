// What the browser's key reports (KeyboardEvent.key and the modifiers) become for a PC program.
#include <gtest/gtest.h>

#include "platform/console/keyboard.h"
#include "platform/web/detail/web_input_map.h"

namespace platform {
namespace {

using Kind = KeyAction::Kind;

// Fields not set here keep HostModifiers' defaults; the shift argument reaches left_shift alone,
// so no case covers a right Shift.
HostModifiers Mods(bool shift, bool ctrl, bool left_alt, bool right_alt = false) {
  HostModifiers mods;
  mods.left_shift = shift;
  mods.ctrl = ctrl;
  mods.left_alt = left_alt;
  mods.right_alt = right_alt;
  return mods;
}
// These stand above kCases because it copies them: within one source file, globals are initialised
// in order of definition.
const HostModifiers kNone{};
const HostModifiers kShift = Mods(true, false, false);
const HostModifiers kCtrl = Mods(false, true, false);
const HostModifiers kAlt = Mods(false, false, true);
// Right Alt is kept apart from left Alt because the results differ: with it "@" is typed, while
// left Alt with "x" gives no text.
const HostModifiers kAltGr = Mods(false, false, false, true);

// A key press expects empty text, so a mapping that gave both a code and text would fail.
WebKeyPress Key(uint8_t code) {
  return {{Kind::kKey, code}, {}};
}
WebKeyPress Ext(uint8_t scan_code) {
  return {{Kind::kExtendedKey, scan_code}, {}};
}
// The action stays default-constructed and is compared too. The codes are the PC's, not UTF-8: the
// two bytes of é become the single code 130. An empty list expects a press that types nothing.
WebKeyPress Text(std::vector<uint8_t> codes) {
  return {{}, std::move(codes)};
}

// `name` only labels a failure; `key` is the browser's string in UTF-8.
struct WebKeyCase {
  const char* name;
  const char* key;
  HostModifiers mods;
  WebKeyPress expected;
};

// Control codes are the character's low five bits: "c" is 99 and "C" is 67, both giving 3, and "\"
// is 92, giving 28. Function keys count up within each modifier's range: Shift+F1 is 84, and
// Alt+F8 is 104 + 7 = 111.
const WebKeyCase kCases[] = {
    {"F2 enters client mode", "F2", kNone, Ext(scan::kF2)},
    {"F8", "F8", kNone, Ext(scan::kF8)},
    {"Alt+F8", "F8", kAlt, Ext(111)},
    {"Shift+F1", "F1", kShift, Ext(84)},
    {"Ctrl+F10", "F10", kCtrl, Ext(103)},
    {"F12", "F12", kNone, Ext(scan::kF12)},
    {"arrows", "ArrowUp", kNone, Ext(scan::kUp)},
    {"PageDown", "PageDown", kNone, Ext(scan::kPgDn)},
    {"Delete", "Delete", kNone, Ext(scan::kDel)},
    {"Enter", "Enter", kNone, Key(key::kEnter)},
    {"Alt+Enter toggles full screen", "Enter", kAlt, {{Kind::kToggleFullScreen, 0}, {}}},
    {"Escape", "Escape", kNone, Key(key::kEsc)},
    {"Backspace", "Backspace", kNone, Key(key::kBackspace)},
    {"Tab is a key, not three letters", "Tab", kNone, Key(key::kTab)},
    {"Shift+Tab", "Tab", kShift, Ext(15)},
    {"Ctrl+c", "c", kCtrl, Key(3)},
    {"Ctrl+Shift+C", "C", Mods(true, true, false), Key(3)},
    {"Ctrl+[ is ESC", "[", kCtrl, Key(key::kEsc)},
    {"Ctrl+\\", "\\", kCtrl, Key(28)},
    {"a letter types itself", "a", kNone, Text({'a'})},
    {"a shifted letter", "A", kShift, Text({'A'})},
    {"a bracket types itself", "[", kNone, Text({'['})},
    {"a keypad digit with Num Lock", "7", kNone, Text({'7'})},
    {"space", " ", kNone, Text({' '})},
    {"a two-byte character", "\xC3\xA9", kNone, Text({130})},  // é
    {"AltGr types", "@", kAltGr, Text({'@'})},
    {"left Alt types nothing", "x", kAlt, Text({})},
    {"a character the PC lacks", "\xE2\x82\xAC", kNone, Text({})},  // €
    {"a modifier alone", "Shift", kShift, Text({})},
    {"a dead key", "Dead", kNone, Text({})},
    {"a key the browser cannot name", "Unidentified", kNone, Text({})},
};

// EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
TEST(WebKeyMap, KeyDownGivesThePcCodeOrText) {
  for (const WebKeyCase& c : kCases) {
    const WebKeyPress got = MapWebKeyDown(c.key, c.mods);
    EXPECT_EQ(got.action.kind, c.expected.action.kind) << c.name;
    EXPECT_EQ(got.action.code, c.expected.action.code) << c.name;
    EXPECT_EQ(got.text, c.expected.text) << c.name;
  }
}

// Bits 8 and 16 must be dropped: 1 | 8 | 16 is 25 and comes back as 1.
TEST(WebPointerButtons, TheBrowsersBitsAreTheDriversWithoutTheExtraButtons) {
  EXPECT_EQ(PointerButtonsOfWeb(1), 1u);  // left
  EXPECT_EQ(PointerButtonsOfWeb(2), 2u);  // right
  EXPECT_EQ(PointerButtonsOfWeb(4), 4u);  // middle
  EXPECT_EQ(PointerButtonsOfWeb(1 | 8 | 16), 1u);
}

}  // namespace
}  // namespace platform
