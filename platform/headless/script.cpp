/*
 * Turns script text into a list of commands, stopping at the first bad line. ParseScript filters
 * the lines and hands each to ParseLine, which picks the verb, checks its words and returns either
 * a command or a message; ParseScript then adds the line number. Typed text and key names both end
 * as byte codes, with an extended key as 0 followed by its scan code.
 */
#include "platform/headless/script.h"

#include <charconv>
#include <sstream>
#include <utility>
#include <variant>

#include "platform/console/keyboard.h"
#include "platform/fonts/cp437.h"

namespace platform {

namespace {

// What separates words: the blanks of the C locale.
constexpr char kBlanks[] = " \t\n\v\f\r";

// An extended key is queued as two bytes, 0 and then `code`; any other as `code` alone.
struct NamedKey {
  const char* name;
  bool extended;
  uint8_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"ESC", false, 27},          {"ENTER", false, 13},          {"BACKSPACE", false, 8},
    {"TAB", false, 9},           {"F1", true, scan::kF1},       {"F2", true, scan::kF2},
    {"F3", true, scan::kF3},     {"F4", true, scan::kF4},       {"F5", true, scan::kF5},
    {"F6", true, scan::kF6},     {"F7", true, scan::kF7},       {"F8", true, scan::kF8},
    {"F9", true, scan::kF9},     {"F10", true, scan::kF10},     {"F11", true, scan::kF11},
    {"F12", true, scan::kF12},   {"UP", true, scan::kUp},       {"DOWN", true, scan::kDown},
    {"LEFT", true, scan::kLeft}, {"RIGHT", true, scan::kRight}, {"HOME", true, scan::kHome},
    {"END", true, scan::kEnd},   {"PGUP", true, scan::kPgUp},   {"PGDN", true, scan::kPgDn},
    {"INS", true, scan::kIns},   {"DEL", true, scan::kDel},
};

// The word must be consumed whole, so "12ms", "+5" and an empty word fail, as does a value too
// large for int. Both bounds are allowed values.
std::optional<int> Number(const std::string& word, int min, int max) {
  int value = 0;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
  return value;
}

// Decodes UTF-8 text into PC codes; nothing when a character has no PC code or the text is not
// UTF-8.
std::optional<std::vector<uint8_t>> PcCodes(const std::string& text) {
  std::vector<uint8_t> codes;
  for (size_t pos = 0; pos < text.size();) {
    // The loop has no step of its own and relies on this call to move pos past the character.
    const char32_t ch = DecodeUtf8(text, pos);
    if (ch < 0x80) {
      codes.push_back(static_cast<uint8_t>(ch));
    } else if (auto code = UnicodeToCp437(ch)) {
      codes.push_back(*code);
    } else {
      return std::nullopt;
    }
  }
  return codes;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// One bit a button, so held buttons can be combined in one mask: left and center together make 5.
std::optional<unsigned> ButtonBit(const std::string& name) {
  if (name == "left") return 1u;
  if (name == "right") return 2u;
  if (name == "center") return 4u;
  return std::nullopt;
}

// Parses one non-blank line, or says what is wrong with it.
std::variant<ScriptCommand, std::string> ParseLine(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return std::string("a command is missing");
  const std::string& verb = words[0];
  ScriptCommand command;
  // The count includes the verb itself.
  auto expect_words = [&](size_t n) { return words.size() == n; };

  if (verb == "type") {
    // Only one blank separates the verb from its text, so any further blanks are typed too. With
    // no blank at all the text is empty, which gives a valid command without keys.
    const size_t blank = line.find_first_of(kBlanks, line.find(verb));
    const std::string text = blank == std::string::npos ? "" : line.substr(blank + 1);
    auto codes = PcCodes(text);
    if (!codes) return std::string("type: a character has no PC code");
    command.op = ScriptOp::kKeys;
    for (uint8_t code : *codes) {
      // The PC keyboard gives NUL (Ctrl+@) as an extended key; a lone 0 would make the program
      // read the next key as a scan code.
      if (code == 0) {
        command.keys.insert(command.keys.end(), {0, scan::kCtrlAt});
      } else {
        command.keys.push_back(code);
      }
    }
    return command;
  }
  if (verb == "key") {
    if (!expect_words(2)) return std::string("key takes one key name");
    auto codes = KeyCodes(words[1]);
    if (!codes) return "key: unknown key \"" + words[1] + "\"";
    command.op = ScriptOp::kKeys;
    command.keys = std::move(*codes);
    return command;
  }
  if (verb == "wait" || verb == "idle") {
    if (!expect_words(2)) return verb + " takes a number of milliseconds";
    // At most one day, 86,400,000 ms, which still fits an int.
    auto ms = Number(words[1], 0, 24 * 60 * 60 * 1000);
    if (!ms) return verb + ": not a number of milliseconds: " + words[1];
    command.op = verb == "wait" ? ScriptOp::kWait : ScriptOp::kIdle;
    command.ms = *ms;
    return command;
  }
  if (verb == "screen" || verb == "png" || verb == "state") {
    if (!expect_words(2)) return verb + " takes a file name";
    command.op = verb == "screen" ? ScriptOp::kScreen
                 : verb == "png"  ? ScriptOp::kPng
                                  : ScriptOp::kState;
    // The name is a single word, so a path containing blanks fails the word count above.
    command.file = words[1];
    return command;
  }
  if (verb == "move" || verb == "press" || verb == "release" || verb == "click") {
    const bool with_button = verb != "move";
    if (!expect_words(with_button ? 4 : 3)) {
      return verb + (with_button ? " takes a button and a position" : " takes a position");
    }
    if (with_button) {
      auto bit = ButtonBit(words[1]);
      if (!bit) return verb + ": the button is left, right or center, not " + words[1];
      command.button = *bit;
    }
    // A button pushes the position one word to the right.
    auto x = Number(words[with_button ? 2 : 1], 0, 639);
    auto y = Number(words[with_button ? 3 : 2], 0, 479);
    if (!x || !y) return verb + ": the position must lie within 0-639, 0-479";
    command.x = *x;
    command.y = *y;
    command.op = verb == "move"      ? ScriptOp::kMove
                 : verb == "press"   ? ScriptOp::kPress
                 : verb == "release" ? ScriptOp::kRelease
                                     : ScriptOp::kClick;
    return command;
  }
  return "unknown command \"" + verb + "\"";
}

}  // namespace

// Tries the names first, exactly as spelled in the table, then a single character, then a decimal
// code. The order matters for digits: "5" is the character with code 53, while "05" is two
// characters and so falls through to code 5.
std::optional<std::vector<uint8_t>> KeyCodes(const std::string& name) {
  for (const NamedKey& key : kNamedKeys) {
    if (name == key.name) {
      if (key.extended) return std::vector<uint8_t>{0, key.code};
      return std::vector<uint8_t>{key.code};
    }
  }
  if (auto codes = PcCodes(name); codes && codes->size() == 1 && (*codes)[0] >= 0x20) return codes;
  // 0 is refused because it announces an extended key and would need a scan code after it.
  if (auto code = Number(name, 1, 255)) return std::vector<uint8_t>{static_cast<uint8_t>(*code)};
  return std::nullopt;
}

ParsedScript ParseScript(const std::string& text) {
  ParsedScript parsed;
  std::istringstream in(text);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before any line is skipped, so blank lines and comments keep the reported numbers in
    // step with the text.
    ++number;
    // getline removes only the newline; the carriage return of a CRLF ending would otherwise be
    // typed as a key by `type`.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos || line[first] == '#') continue;
    // Only leading blanks are cut, since trailing ones may belong to the text of `type`.
    auto result = ParseLine(line.substr(first));
    if (auto* message = std::get_if<std::string>(&result)) {
      // Commands parsed before the bad line stay in the result, so a caller has to look at `error`
      // to tell a partial script from a whole one.
      parsed.error = ScriptError{number, *message};
      return parsed;
    }
    ScriptCommand command = std::get<ScriptCommand>(std::move(result));
    command.line = number;
    parsed.commands.push_back(std::move(command));
  }
  return parsed;
}

}  // namespace platform
