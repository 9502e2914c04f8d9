/*
 * Turns PGN text into games and games back into PGN text. ReadPgn splits the text into lines and
 * feeds them to one GameBuilder, which gathers tags and plays each parsed move on its own board,
 * so a move is judged in the position the earlier ones led to. A tag line after moves closes the
 * game before it, and Take closes the last one. WritePgn replays the moves as well, because it
 * words each one from the position before it.
 */
#include "server/rules/pgn.h"

#include <cctype>

#include "base/text.h"
#include "server/rules/notation.h"
#include "server/rules/wxf.h"

namespace qsrv {
namespace {

// [Key "Value"]: stores Value under the tags this reader knows.
void ReadTag(std::string_view line, StoredGame& game) {
  const size_t space = line.find(' ');
  const size_t open = line.find('"');
  const size_t close = line.rfind('"');
  // A lone quote mark gives close == open, so such a line stores nothing and the game keeps its
  // earlier values.
  if (space == std::string_view::npos || open == std::string_view::npos || close <= open) return;
  const std::string_view key = line.substr(1, space - 1);
  std::string value(line.substr(open + 1, close - open - 1));
  // Tag values go into lines sent to users, where a control character could end or cut one.
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  if (key == "Event") game.event = value;
  if (key == "Red") game.red = value;
  if (key == "Black") game.black = value;
}

bool IsSkippedToken(std::string_view token) {
  return token.empty() || token.back() == '.' || token == "1-0" || token == "0-1" ||
         token == "1/2-1/2" || token == "*";
}

class GameBuilder {
 public:
  void Tag(std::string_view line) {
    if (has_moves_) Finish();
    ReadTag(line, game_);
    has_tags_ = true;
  }

  void MoveText(std::string_view line) {
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '{') {
        const size_t end = line.find('}', i);
        i = end == std::string_view::npos ? line.size() : end + 1;
        continue;
      }
      // A brace also ends a token, so "H2-E2{note}" yields the move first, and the brace stays in
      // place for the comment branch above.
      size_t end = line.find_first_of(" \t{", i);
      if (end == std::string_view::npos) end = line.size();
      Token(line.substr(i, end - i));
      i = end == line.size() ? end : (line[end] == '{' ? end : end + 1);
    }
  }

  void Finish() {
    // Text with neither tags nor moves is no game: it is neither kept nor counted as rejected.
    if (has_tags_ || has_moves_) {
      if (valid_)
        report_.games.push_back(std::move(game_));
      else
        ++report_.rejected;
    }
    game_ = {};
    pos_ = Position::Initial();
    has_tags_ = has_moves_ = false;
    valid_ = true;
  }

  PgnReport Take() {
    Finish();
    return std::move(report_);
  }

 private:
  void Token(std::string_view token) {
    // "12.h2e2" puts the number and the move together.
    if (const size_t dot = token.rfind('.');
        dot != std::string_view::npos && dot + 1 < token.size())
      token.remove_prefix(dot + 1);
    // A bare "12." keeps its dot above and is dropped here, as are the empty tokens between two
    // blanks.
    if (IsSkippedToken(token)) return;
    // Set even if the move proves bad, so that the next tag line still closes this game.
    has_moves_ = true;
    // After a bad move the board no longer follows the game, so later moves cannot be judged.
    if (!valid_) return;
    const auto move = ParseMoveText(token);
    if (!move || !pos_.IsLegal(*move)) {
      valid_ = false;
      return;
    }
    UndoInfo undo;
    pos_.Make(*move, undo);
    game_.moves.push_back(*move);
  }

  PgnReport report_;
  StoredGame game_;
  Position pos_ = Position::Initial();
  bool has_tags_ = false;
  bool has_moves_ = false;
  bool valid_ = true;
};

}  // namespace

std::string WritePgn(const StoredGame& game) {
  // Tag values keep their quotes and backslashes escaped.
  auto tag = [](std::string_view key, std::string_view value) {
    std::string line = "[" + std::string(key) + " \"";
    for (const char c : value) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    return line + "\"]\n";
  };
  std::string text = tag("Event", game.event) + tag("Red", game.red) + tag("Black", game.black);
  if (!game.result.empty()) text += tag("Termination", game.result);
  text += '\n';
  constexpr size_t kLineWidth = 79;
  std::string line;
  Position pos = Position::Initial();
  for (size_t i = 0; i < game.moves.size(); ++i) {
    // Red's moves, at even i, carry the number: i = 4 gives "3. ", i = 5 gives none.
    std::string word = (i % 2 == 0 ? std::to_string(i / 2 + 1) + ". " : "") +
                       qsrv::MoveText(game.moves[i]) + " {" + WxfText(pos, game.moves[i]) + "}";
    // The 1 is the joining space. Number, move and comment wrap as one word.
    if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
      text += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    UndoInfo undo;
    pos.Make(game.moves[i], undo);
  }
  text += (line.empty() ? "*" : line + " *") + std::string("\n");
  return text;
}

PgnReport ReadPgn(std::string_view text) {
  GameBuilder builder;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = base::Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    if (line.front() == '[')
      builder.Tag(line);
    else
      builder.MoveText(line);
  }
  return builder.Take();
}

}  // namespace qsrv
