// What the window's keys, text, modifiers and buttons become for a PC program.
#include <gtest/gtest.h>

#include "platform/console/keyboard.h"
#include "platform/sdl/detail/sdl_input_map.h"

namespace platform {
namespace {

using Kind = KeyAction::Kind;

// Table-driven checks of how SDL's key symbols, modifier masks, UTF-8 text and button masks become
// PC codes; no window is opened and no event is pushed. SDL reports a key press and the text it
// types as two separate events, so the two tables share the work: a press whose character will
// come as text must map to nothing in the key table, or the character would arrive twice, and the
// text table then gives its code. A row that fails is reported by its name and the loop goes on to
// the next. The shift and button tests check masks first singly, then combined.
struct KeyCase {
  const char* name;
  SDL_Keycode sym;
  uint16_t mod;
  KeyAction expected;
};

constexpr KeyAction Key(uint8_t code) {
  return {Kind::kKey, code};
}
// An extended key reaches the program as two reads, 0 and then the scan code: F2 arrives as 0, 60.
constexpr KeyAction Ext(uint8_t scan_code) {
  return {Kind::kExtendedKey, scan_code};
}
// The table compares the code as well as the kind, so a mapping to nothing must also carry the
// default code.
constexpr KeyAction kNothing{};

// Ctrl with a letter gives its place in the alphabet, so Ctrl+Z is 26. F11 and F12 have their own
// run of codes from 133, two for each modifier in the order none, Shift, Ctrl, Alt: Alt+F11 is 133
// + 3 * 2 = 139.
const KeyCase kKeyCases[] = {
    {"Enter", SDLK_RETURN, KMOD_NONE, Key(13)},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, Key(13)},
    {"Ctrl+Enter is LF", SDLK_RETURN, KMOD_LCTRL, Key(10)},
    {"Backspace", SDLK_BACKSPACE, KMOD_NONE, Key(8)},
    {"Ctrl+Backspace", SDLK_BACKSPACE, KMOD_RCTRL, Key(127)},
    {"Tab", SDLK_TAB, KMOD_NONE, Key(9)},
    {"Shift+Tab", SDLK_TAB, KMOD_LSHIFT, Ext(15)},
    {"Esc", SDLK_ESCAPE, KMOD_NONE, Key(27)},
    {"Esc with Shift", SDLK_ESCAPE, KMOD_RSHIFT, Key(27)},
    {"Ctrl+A", SDLK_a, KMOD_LCTRL, Key(1)},
    {"Ctrl+Z", SDLK_z, KMOD_RCTRL, Key(26)},
    {"Ctrl+Shift+C", SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, Key(3)},
    {"Ctrl+[", SDLK_LEFTBRACKET, KMOD_LCTRL, Key(27)},
    {"Ctrl+]", SDLK_RIGHTBRACKET, KMOD_LCTRL, Key(29)},
    {"Ctrl+Alt+A gives nothing", SDLK_a, KMOD_LCTRL | KMOD_LALT, kNothing},
    {"a letter comes as text", SDLK_a, KMOD_NONE, kNothing},
    {"a shifted letter comes as text", SDLK_a, KMOD_LSHIFT, kNothing},
    {"a digit comes as text", SDLK_1, KMOD_NONE, kNothing},
    {"F1", SDLK_F1, KMOD_NONE, Ext(scan::kF1)},
    {"F2", SDLK_F2, KMOD_NONE, Ext(60)},
    {"F10", SDLK_F10, KMOD_NONE, Ext(68)},
    {"F11", SDLK_F11, KMOD_NONE, Ext(133)},
    {"F12", SDLK_F12, KMOD_NONE, Ext(134)},
    {"Shift+F1", SDLK_F1, KMOD_LSHIFT, Ext(84)},
    {"Ctrl+F10", SDLK_F10, KMOD_RCTRL, Ext(103)},
    {"Alt+F2", SDLK_F2, KMOD_LALT, Ext(105)},
    {"Alt wins over Ctrl and Shift", SDLK_F3, KMOD_LALT | KMOD_LCTRL | KMOD_LSHIFT, Ext(106)},
    {"Shift+F12", SDLK_F12, KMOD_RSHIFT, Ext(136)},
    {"Alt+F11", SDLK_F11, KMOD_RALT, Ext(139)},
    {"Up", SDLK_UP, KMOD_NONE, Ext(72)},
    {"Down", SDLK_DOWN, KMOD_NONE, Ext(80)},
    {"Left", SDLK_LEFT, KMOD_NONE, Ext(75)},
    {"Right", SDLK_RIGHT, KMOD_NONE, Ext(77)},
    {"Home", SDLK_HOME, KMOD_NONE, Ext(71)},
    {"End", SDLK_END, KMOD_NONE, Ext(79)},
    {"PgUp", SDLK_PAGEUP, KMOD_NONE, Ext(73)},
    {"PgDn", SDLK_PAGEDOWN, KMOD_NONE, Ext(81)},
    {"Ins", SDLK_INSERT, KMOD_NONE, Ext(82)},
    {"Del", SDLK_DELETE, KMOD_NONE, Ext(83)},
    {"Del with Num Lock on", SDLK_DELETE, KMOD_NUM, Ext(83)},
    {"keypad 8 without Num Lock is Up", SDLK_KP_8, KMOD_NONE, Ext(72)},
    {"keypad 1 without Num Lock is End", SDLK_KP_1, KMOD_NONE, Ext(79)},
    {"keypad . without Num Lock is Del", SDLK_KP_PERIOD, KMOD_NONE, Ext(83)},
    {"keypad 8 with Num Lock comes as text", SDLK_KP_8, KMOD_NUM, kNothing},
    {"Alt+Enter toggles full screen", SDLK_RETURN, KMOD_LALT, {Kind::kToggleFullScreen, 0}},
    {"right Alt+keypad Enter too", SDLK_KP_ENTER, KMOD_RALT, {Kind::kToggleFullScreen, 0}},
    {"a modifier alone gives nothing", SDLK_LSHIFT, KMOD_LSHIFT, kNothing},
    {"Caps Lock gives nothing", SDLK_CAPSLOCK, KMOD_CAPS, kNothing},
};

TEST(SdlKeyMap, KeyDownGivesThePcCode) {
  for (const KeyCase& c : kKeyCases) {
    const KeyAction got = MapKeyDown(c.sym, c.mod);
    // The code alone is not enough: 72 as a plain key is the letter H, as an extended key it is
    // Up.
    EXPECT_EQ(got.kind, c.expected.kind) << c.name;
    EXPECT_EQ(got.code, c.expected.code) << c.name;
  }
}

struct TextCase {
  const char* name;
  const char* utf8;
  uint16_t mod;
  // A list, because one text event can carry several characters, or none that the PC has.
  std::vector<uint8_t> expected;
};

// The codes are those of code page 437. A dropped character takes all its bytes with it and leaves
// its neighbours alone. Right Alt lets text through because layouts use it as AltGr to type
// characters such as @.
const TextCase kTextCases[] = {
    {"ASCII is its own code", "aZ 9~", KMOD_NONE, {'a', 'Z', ' ', '9', '~'}},
    {"shifted text arrives as typed", "A", KMOD_LSHIFT, {'A'}},
    {"two-byte UTF-8", "\xC3\xA9\xC3\xBC", KMOD_NONE, {130, 129}},            // é ü
    {"three-byte UTF-8", "\xE2\x96\x91\xE2\x82\xA7", KMOD_NONE, {176, 158}},  // ░ ₧
    {"a character the PC lacks is dropped",
     "a\xE2\x82\xAC"
     "b",
     KMOD_NONE,
     {'a', 'b'}},  // €
    {"a four-byte character is dropped", "\xF0\x9F\x98\x80x", KMOD_NONE, {'x'}},
    {"a stray continuation byte is dropped", "\x80q", KMOD_NONE, {'q'}},
    {"a cut sequence at the end is dropped", "r\xC3", KMOD_NONE, {'r'}},
    {"AltGr (right Alt) still types", "@", KMOD_RALT, {'@'}},
    {"left Alt types nothing", "x", KMOD_LALT, {}},
    {"Ctrl types nothing", "1", KMOD_RCTRL, {}},
};

TEST(SdlKeyMap, TextInputGivesPcCharacterSetCodes) {
  for (const TextCase& c : kTextCases) {
    EXPECT_EQ(MapTextInput(c.utf8, c.mod), c.expected) << c.name;
  }
}

// Shift keeps its left and right sides apart, while either Ctrl sets the one Ctrl bit and either
// Alt the one Alt bit.
TEST(SdlKeyMap, ShiftStateHasTheBiosBits) {
  EXPECT_EQ(ShiftStateOf(KMOD_NONE), 0);
  EXPECT_EQ(ShiftStateOf(KMOD_RSHIFT), shift::kRightShift);
  EXPECT_EQ(ShiftStateOf(KMOD_LSHIFT), shift::kLeftShift);
  EXPECT_EQ(ShiftStateOf(KMOD_RCTRL), shift::kCtrl);
  EXPECT_EQ(ShiftStateOf(KMOD_LALT), shift::kAlt);
  // Num Lock and Caps Lock are in the mask but must add nothing to the result.
  EXPECT_EQ(ShiftStateOf(KMOD_LSHIFT | KMOD_RSHIFT | KMOD_LCTRL | KMOD_RALT | KMOD_NUM | KMOD_CAPS),
            shift::kLeftShift | shift::kRightShift | shift::kCtrl | shift::kAlt);
}

// SDL's masks are left 1, middle 2, right 4, and the pointer driver wants right as 2 and centre as
// 4, so a mask passed straight through would be wrong for both.
TEST(SdlPointerButtons, RightAndCentreSwapPlaces) {
  EXPECT_EQ(PointerButtonsOf(0), 0u);
  EXPECT_EQ(PointerButtonsOf(SDL_BUTTON_LMASK), 1u);
  EXPECT_EQ(PointerButtonsOf(SDL_BUTTON_RMASK), 2u);
  EXPECT_EQ(PointerButtonsOf(SDL_BUTTON_MMASK), 4u);
  // The extra button has no bit in the result: left 1 and right 2 make 3.
  EXPECT_EQ(PointerButtonsOf(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_X1MASK), 3u);
}

}  // namespace
}  // namespace platform
