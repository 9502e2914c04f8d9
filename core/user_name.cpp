/*
 * Keeps one shared state: received bytes feed a prompt matcher, and a line sent while it reports
 * the prompt becomes the typed name, which Is falls back on when no name was given. Bytes must
 * therefore be noted before the reply to them goes to LineSent.
 */
#include "core/user_name.h"

#include <cctype>
#include <utility>

#include "core/prompt_match.h"

namespace user_name {

namespace {

struct State {
  std::string given, typed;
  PromptMatch login{"login: "};
};

State& TheState() {
  static State state;
  return state;
}

bool Blank(char c) {
  // Without the cast, a byte above 127 could reach isspace as a negative value, which is
  // undefined.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool SameLetters(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

void Give(std::string name) {
  TheState().given = std::move(name);
}

void NoteReceived(char c) {
  TheState().login.Note(c);
}

void NoteReceived(std::string_view bytes) {
  TheState().login.Note(bytes);
}

void LineSent(std::string_view line) {
  State& s = TheState();
  if (!s.login.Asked()) return;
  while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
  // An empty line names nobody: the server asks again, and the name known so far stays.
  if (!line.empty()) s.typed = line;
}

bool Is(std::string_view name) {
  const State& s = TheState();
  const std::string& user = s.given.empty() ? s.typed : s.given;
  // An unknown user matches not even an empty `name`; equal lengths keep name[i] in range below.
  if (user.empty() || user.size() != name.size()) return false;
  for (size_t i = 0; i < user.size(); ++i) {
    if (!SameLetters(user[i], name[i])) return false;
  }
  return true;
}

void Reset() {
  State& s = TheState();
  s.typed.clear();
  s.login.Reset();
}

}  // namespace user_name
