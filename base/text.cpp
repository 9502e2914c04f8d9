/*
 * Splits, lowers and trims text. Words and Lower return copies, while Trim returns a view into the
 * caller's characters, which must outlive it.
 */
#include "base/text.h"

#include <cctype>

namespace base {
namespace {

bool IsWhite(char c) {
  // A negative char passed to isspace would be undefined behaviour, hence the cast.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Trailing spaces leave start equal to i, so no empty word is added.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace base
