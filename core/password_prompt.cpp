#include "core/password_prompt.h"

#include <cstring>
#include <string>
#include <string_view>

namespace password_prompt {

namespace {

constexpr char kQuestion[] = "password: ";
constexpr size_t kQuestionLength = sizeof kQuestion - 1;

// No start of the question is also an end of a shorter part of it, so the bytes received end
// with the question exactly when each byte has gone on the match so far or begun a new one.
static_assert(std::string_view(kQuestion).find('p', 1) == std::string_view::npos);

struct State {
  size_t matched = 0;  // how much of the question the last bytes received are
  bool masked = false;
};

State& TheState() {
  static State state;
  return state;
}

bool Asked() {
  return TheState().matched == kQuestionLength;
}

}  // namespace

void NoteReceived(char c) {
  NoteReceived(std::string_view(&c, 1));
}

void NoteReceived(std::string_view bytes) {
  size_t matched = TheState().matched;
  // The match so far is the longest end of what was received that begins the question (by the
  // property above), so it lies within the last kQuestionLength bytes: a longer run is worked
  // from its end alone.
  if (bytes.size() > kQuestionLength) {
    bytes.remove_prefix(bytes.size() - kQuestionLength);
    matched = 0;
  }
  for (char c : bytes) {
    if (matched < kQuestionLength && c == kQuestion[matched]) {
      ++matched;
    } else {
      matched = c == kQuestion[0] ? 1 : 0;
    }
  }
  TheState().matched = matched;
}

bool MaskTyped() {
  State& s = TheState();
  if (Asked()) s.masked = true;
  return s.masked;
}

bool Masked() {
  return TheState().masked;
}

void LineSent() {
  TheState() = State{};
}

void Reset() {
  TheState() = State{};
}

}  // namespace password_prompt
