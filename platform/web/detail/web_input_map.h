// How the browser's key reports become what a PC program reads: a KeyboardEvent's `key` (its name,
// "F8", "ArrowUp", "Enter", or the character it types) named as the host keys (host_keys), whose
// mapping gives the codes, or typed as text. Pure functions, so the mapping is testable outside a
// browser.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console/host_keys.h"

namespace platform {

// The host key a `key` name stands for: the named keys, and single letters and the brackets and
// backslash (for Ctrl with them); kOther for the rest.
HostKey HostKeyOfWebKey(std::string_view key);

// What one key going down gives: a key action, or else the characters it types.
struct WebKeyPress {
  KeyAction action;
  std::vector<uint8_t> text;
  bool operator==(const WebKeyPress&) const = default;
};
WebKeyPress MapWebKeyDown(std::string_view key, HostModifiers mods);

// The driver's buttons held (bit 0 left, 1 right, 2 centre) for a MouseEvent's `buttons`.
unsigned PointerButtonsOfWeb(unsigned web_buttons);

}  // namespace platform
