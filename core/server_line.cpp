#include "core/server_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "core/line_scan.h"

namespace {

using core::LineScan;

// Buffers of the tracking's fixed capacities (terminating zero included).
constexpr size_t kKeySize = 80;
constexpr size_t kWordSize = server_line::kWordLength + 1;

// The text from character n (counted from 1); the empty end of the line when it is shorter.
const char* From(const char* line, size_t n) {
  return line + std::min(n - 1, std::strlen(line));
}

bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// "%d %s %d %d %d %d %d": move number, move text, both times, increment, both ratings.
bool ReadGameFacts(const char* text, ServerLine& l) {
  LineScan scan(text);
  scan.Int(l.move_number).Blanks().Word(l.move).Blanks().Int(l.red_time).Blanks().Int(l.black_time);
  scan.Blanks().Int(l.increment).Blanks().Int(l.red_rating).Blanks().Int(l.black_rating);
  l.cut = l.cut || scan.cut();
  return scan.ok();
}

// The forms for a recognised line, or kText for one whose fields cannot be read.
LineForm Replay(const char* line, ServerLine& l) {
  char key[kKeySize];
  LineScan scan(line);
  scan.Word(key).Blanks().Word(l.move);
  l.cut = scan.cut();
  return scan.ok() ? LineForm::kReplay : LineForm::kText;
}

// After "Game": saved, or a game number and its players, then created, a result or a move.
LineForm GameLine(const char* line, ServerLine& l) {
  char word[kWordSize];
  if (LineScan(From(line, 6)).Word(word).ok() && std::strcmp(word, "saved") == 0)
    return LineForm::kSaved;
  if (!IsDigit(*From(line, 6))) return LineForm::kText;

  int64_t count = 0;
  LineScan scan(From(line, 6));
  scan.Int(l.game).Blanks().Word(l.red).Blanks().SkipWord().Blanks().Word(l.black);
  scan.Blanks().Count(count).Word(word);
  l.cut = scan.cut();
  if (!scan.ok()) return LineForm::kText;
  if (std::strcmp(word, "created.") == 0) {
    // The first "created." of the line, wherever it stands.
    const char* at = std::strstr(line, "created.");
    return ReadGameFacts(From(at, 10), l) ? LineForm::kCreated : LineForm::kText;
  }
  if (word[0] == 'R' || word[0] == 'B') {
    l.result_at = size_t(From(line, size_t(6 + count)) - line);
    return LineForm::kResult;
  }
  if (!IsDigit(word[0])) return LineForm::kText;
  LineScan move(From(line, 6));
  move.SkipInt().Blanks().SkipWord().Blanks().SkipWord().Blanks().SkipWord().Blanks();
  move.Int(l.move_number).Blanks().Word(l.move).Blanks().Int(l.red_time).Blanks().Int(l.black_time);
  l.cut = l.cut || move.cut();
  return move.ok() ? LineForm::kMove : LineForm::kText;
}

// After "observe:": a game removed from the list or added to it.
LineForm ObserveLine(const char* line, ServerLine& l) {
  char key[kKeySize];
  if (!LineScan(From(line, 10)).Word(key).ok() || std::strcmp(key, "Game") != 0)
    return LineForm::kText;
  char word[kWordSize];
  LineScan scan(From(line, 15));
  scan.Int(l.game).Blanks().Word(l.red).Blanks().SkipWord().Blanks().Word(l.black);
  scan.Blanks().Word(word);
  l.cut = scan.cut();
  if (!scan.ok()) return LineForm::kText;
  if (std::strcmp(word, "removed") == 0) return LineForm::kRemoved;
  if (std::strcmp(word, "added") != 0) return LineForm::kText;
  const char* at = std::strstr(line, "list.");
  return at != nullptr && ReadGameFacts(From(at, 7), l) ? LineForm::kAdded : LineForm::kText;
}

// After "look:": "Game:" and the two names, each ended by a dot.
LineForm LookLine(const char* line, ServerLine& l) {
  char word[kWordSize];
  if (!LineScan(From(line, 7)).Word(word).ok() || std::strcmp(word, "Game:") != 0)
    return LineForm::kText;
  const char* names = From(line, 13);
  const char* dot1 = std::strchr(names, '.');
  const char* dot2 = dot1 != nullptr ? std::strchr(dot1 + 1, '.') : nullptr;
  if (dot2 == nullptr) return LineForm::kText;
  auto keep = [&l](char(&out)[server_line::kNameLength + 1], const char* begin, const char* end) {
    const size_t n = std::min(size_t(end - begin), server_line::kNameLength);
    std::memcpy(out, begin, n);
    out[n] = '\0';
    l.cut = l.cut || n < size_t(end - begin);
  };
  keep(l.red, names, dot1);
  keep(l.black, dot1 + 1, dot2);
  return LineForm::kLook;
}

}  // namespace

ServerLine ReadServerLine(const char* line) {
  ServerLine l;
  char key[kKeySize];
  if (line[0] == '(') {
    l.form = Replay(line, l);
  } else if (line[0] != '\0' && LineScan(line).Word(key).ok()) {
    if (std::strcmp(key, "Game") == 0) {
      l.form = GameLine(line, l);
    } else if (std::strcmp(key, "observe:") == 0) {
      l.form = ObserveLine(line, l);
    } else if (std::strcmp(key, "look:") == 0) {
      l.form = LookLine(line, l);
    } else if (std::strcmp(key, "QSRV%") == 0) {
      // The prompt alone ("QSRV% ") or with text after it: either way its first word.
      l.form = LineForm::kPrompt;
    }
  }
  return l;
}

bool KeptWhole(const ServerLine& l, size_t length) {
  auto fits16 = [](int64_t n) {
    return n >= std::numeric_limits<int16_t>::min() && n <= std::numeric_limits<int16_t>::max();
  };
  return length <= server_line::kLineLength && (!l.cut || l.form == LineForm::kLook) &&
         fits16(l.red_time) && fits16(l.black_time) && fits16(l.increment) &&
         fits16(l.red_rating) && fits16(l.black_rating);
}
