/*
 * Follows received bytes to see whether the password question is the last thing sent, and lets the
 * first key typed then switch masking on until the line is sent.
 */
#include "core/password_prompt.h"

#include <string_view>

#include "core/prompt_match.h"

namespace password_prompt {

namespace {

struct State {
  PromptMatch question{"password: "};
  bool masked = false;
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

void NoteReceived(char c) {
  TheState().question.Note(c);
}

void NoteReceived(std::string_view bytes) {
  TheState().question.Note(bytes);
}

bool MaskTyped() {
  State& s = TheState();
  if (s.question.Asked()) s.masked = true;
  return s.masked;
}

bool Masked() {
  return TheState().masked;
}

void LineSent() {
  // Drops the match too; otherwise the next key would be masked again.
  TheState() = State{};
}

void Reset() {
  TheState() = State{};
}

}  // namespace password_prompt
