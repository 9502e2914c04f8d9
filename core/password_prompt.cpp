#include "core/password_prompt.h"

#include <cstring>
#include <string>

namespace password_prompt {

namespace {

constexpr char kQuestion[] = "password: ";
constexpr size_t kQuestionLength = sizeof kQuestion - 1;

struct State {
  std::string tail;  // the last bytes received, at most as many as the question has
  bool masked = false;
};

State& TheState() {
  static State state;
  return state;
}

bool Asked() {
  return TheState().tail == kQuestion;
}

}  // namespace

void NoteReceived(char c) {
  std::string& tail = TheState().tail;
  if (tail.size() == kQuestionLength) tail.erase(0, 1);
  tail += c;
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
