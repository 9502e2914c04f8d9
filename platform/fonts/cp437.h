// The PC character set: the Unicode character each of the 256 codes shows, and the way back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Code 0 shows a blank, so it maps to U+0020 like the space does; codes 1-31 and 127 are the PC's
// symbols.
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The PC code that shows `ch`, if any.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Decodes the UTF-8 sequence at `pos` and moves `pos` past it; a malformed sequence gives U+FFFD,
// which no PC code shows.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends `ch` to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

}  // namespace platform
