/*
 * Parses, checks and reshapes short texts, working on bytes rather than characters. The parsers
 * and the name check refuse bad input through their return value and leave the message to the
 * caller, while the name helpers change what does not fit. WrapForPane and CutForClient share one
 * pattern: each takes a piece off the front of a shrinking view, and the prefix put before later
 * pieces counts towards the limit.
 */
#include "server/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "server/lines.h"

namespace qsrv {

std::optional<int> ParseInt(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no leading blank or "+" and reports overflow as an error; the end check
  // refuses "12x".
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::optional<int64_t> ParseMinutes(std::string_view text, int max_minutes) {
  // The length limit keeps strtod to plain decimals and the copy small.
  if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != text.npos)
    return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double minutes = std::strtod(copy.c_str(), &end);
  // The end check refuses "1.2.3", where strtod stops at the second dot, and ".", where it reads
  // nothing.
  if (end != copy.c_str() + copy.size() || !(minutes > 0) || minutes > max_minutes)
    return std::nullopt;
  // "0.01" is 0.6 seconds and becomes 1000 ms; "0.008" is 0.48 seconds, rounds to 0 and is
  // refused.
  const int64_t seconds = std::llround(minutes * 60);
  if (seconds < 1) return std::nullopt;
  return seconds * 1000;
}

bool IsValidUserName(std::string_view name) {
  if (name.empty() || name.size() > 10) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  const std::string lower = base::Lower(name);
  // "Game" would start lines the client reads as game lines; the engine names are taken.
  if (lower == "game") return false;
  // Refuses "Engine7" in any case of letters, but "engine10" has eight characters and passes.
  return !(lower.size() == 7 && lower.starts_with("engine") && std::isdigit(lower[6]));
}

std::string OneWordName(std::string name, size_t max_length) {
  for (char& c : name)
    if (c == ' ' || c == '.') c = '_';
  if (name.size() > max_length) name.resize(max_length);
  if (name.empty()) name = "unknown";
  return name;
}

std::string DotsToBlanks(std::string name) {
  std::replace(name.begin(), name.end(), '.', ' ');
  return name;
}

namespace {

// The length of the UTF-8 character at text[at], or 0 when none starts there. Overlong forms,
// surrogates and code points past U+10FFFF are no characters.
size_t Utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A character cut off by the end of the text does not count.
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = byte(at + i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::optional<std::string_view> FirstUtf8Character(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at)
    if (const size_t length = Utf8Length(text, at)) return text.substr(at, length);
  return std::nullopt;
}

std::vector<std::string> WrapForPane(std::string_view line, size_t indent) {
  // The cap leaves at least half a row for text, so each round makes progress.
  const std::string lead(std::min(indent, kClientPaneWidth / 2), ' ');
  std::vector<std::string> rows;
  std::string_view margin;  // none on the first row, which keeps its own
  while (true) {
    const size_t room = kClientPaneWidth - margin.size();
    if (line.size() <= room) {
      rows.push_back(std::string(margin) + std::string(line));
      return rows;
    }
    // The blanks that start the line indent it; they are no place to break.
    const size_t first = std::min(line.find_first_not_of(' '), room);
    size_t cut = 0, after_mark = 0;
    // The line is longer than room here, so line[room] exists; a blank there lets a row be exactly
    // full. Only the first blank of a run counts, so rows do not end in blanks.
    for (size_t i = first + 1; i <= room; ++i) {
      if (line[i] != ' ' || line[i - 1] == ' ') continue;
      cut = i;
      const bool half_full = margin.size() + i >= kClientPaneWidth / 2;
      if ((line[i - 1] == ',' || line[i - 1] == ';') && half_full) after_mark = i;
    }
    // A break after a mark wins even over a later blank that would fill the row better.
    if (after_mark) cut = after_mark;
    const bool at_blank = cut > 0;
    if (!at_blank) cut = room;
    rows.push_back(std::string(margin) + std::string(line.substr(0, cut)));
    line.remove_prefix(cut);
    if (at_blank) line = base::Trim(line);
    if (line.empty()) return rows;
    margin = lead;
  }
}

std::vector<std::string> CutForClient(std::string_view line) {
  std::vector<std::string> pieces;
  std::string_view marker;
  while (true) {
    const size_t room = kClientLineLength - marker.size();
    size_t take = std::min(line.size(), room);
    if (take < line.size()) {
      // The search includes the byte just past the piece, so a word ending exactly at the limit
      // stays whole.
      const size_t blank = line.rfind(' ', take);
      if (blank != std::string_view::npos && blank > room / 2) take = blank;
    }
    pieces.push_back(std::string(marker) + std::string(line.substr(0, take)));
    line.remove_prefix(take);
    // Drops one blank only; any further ones open the next piece.
    if (line.starts_with(' ')) line.remove_prefix(1);
    if (line.empty()) break;
    marker = kContinuation;
  }
  return pieces;
}

}  // namespace qsrv
