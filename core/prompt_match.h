// Whether the text received so far ends with a question the server asks ("password: ", "login: "),
// worked out byte by byte as the text comes. Each question is checked when it is made: its first
// character comes nowhere else in it, so no start of it is also an end of a shorter part of it, and
// each byte received either goes on the match so far or begins a new one.
#pragma once

#include <cstddef>
#include <string_view>

class PromptMatch {
 public:
  consteval explicit PromptMatch(std::string_view question) : question_(question) {
    if (question.empty() || question.find(question[0], 1) != std::string_view::npos)
      throw "a question whose first character comes again in it";
  }

  void Note(char c) { Note(std::string_view(&c, 1)); }
  void Note(std::string_view bytes) {
    // The match so far lies within the last question's length of bytes (by the property above):
    // a longer run is worked from its end alone.
    if (bytes.size() > question_.size()) {
      bytes.remove_prefix(bytes.size() - question_.size());
      matched_ = 0;
    }
    for (char c : bytes) {
      if (matched_ < question_.size() && c == question_[matched_]) {
        ++matched_;
      } else {
        matched_ = c == question_[0] ? 1 : 0;
      }
    }
  }
  // The last bytes received are the question.
  bool Asked() const { return matched_ == question_.size(); }
  void Reset() { matched_ = 0; }

 private:
  std::string_view question_;
  size_t matched_ = 0;  // how much of the question the last bytes received are
};
