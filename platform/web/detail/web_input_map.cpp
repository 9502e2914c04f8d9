#include "platform/web/detail/web_input_map.h"

#include <array>
#include <utility>

namespace platform {

namespace {

// KeyboardEvent key names. The keypad's keys come by what they do (Num Lock decides: "Home" or
// "7"), so they need no names of their own.
constexpr std::array<std::pair<std::string_view, HostKey>, 28> kWebKeys = {{
    {"F1", HostKey::kF1},
    {"F2", HostKey::kF2},
    {"F3", HostKey::kF3},
    {"F4", HostKey::kF4},
    {"F5", HostKey::kF5},
    {"F6", HostKey::kF6},
    {"F7", HostKey::kF7},
    {"F8", HostKey::kF8},
    {"F9", HostKey::kF9},
    {"F10", HostKey::kF10},
    {"F11", HostKey::kF11},
    {"F12", HostKey::kF12},
    {"Home", HostKey::kHome},
    {"ArrowUp", HostKey::kUp},
    {"PageUp", HostKey::kPageUp},
    {"ArrowLeft", HostKey::kLeft},
    {"ArrowRight", HostKey::kRight},
    {"End", HostKey::kEnd},
    {"ArrowDown", HostKey::kDown},
    {"PageDown", HostKey::kPageDown},
    {"Insert", HostKey::kInsert},
    {"Delete", HostKey::kDelete},
    {"Enter", HostKey::kEnter},
    {"Backspace", HostKey::kBackspace},
    {"Tab", HostKey::kTab},
    {"Escape", HostKey::kEscape},
    {"[", HostKey::kLeftBracket},
    {"]", HostKey::kRightBracket},
}};

// Whether `key` is one character (one UTF-8 sequence) rather than a key's name.
bool IsOneCharacter(std::string_view key) {
  if (key.empty()) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return key.size() == length;
}

}  // namespace

HostKey HostKeyOfWebKey(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return HostKey(uint8_t(HostKey::kA) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return HostKey(uint8_t(HostKey::kA) + (c - 'A'));
    if (c == '\\') return HostKey::kBackslash;
  }
  for (const auto& [name, host_key] : kWebKeys) {
    if (name == key) return host_key;
  }
  return HostKey::kOther;
}

WebKeyPress MapWebKeyDown(std::string_view key, HostModifiers mods) {
  WebKeyPress press;
  press.action = MapHostKey(HostKeyOfWebKey(key), mods);
  if (press.action.kind == KeyAction::Kind::kNothing && IsOneCharacter(key))
    press.text = MapHostText(key, mods);
  return press;
}

unsigned PointerButtonsOfWeb(unsigned web_buttons) {
  // MouseEvent.buttons: 1 left, 2 right, 4 middle; the driver's bits are the same.
  return web_buttons & 7u;
}

}  // namespace platform
