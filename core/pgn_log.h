// Saving the games that client mode follows: each game created or observed is kept as its moves
// and undos come, and when it ends (a result, its removal, another game in its place, the end of
// the program) it is appended whole to the file named on the command line, as a PGN record in the
// form of the stored-game collection: tags, then numbered moves in ICCS coordinates ("h2e2").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// What one PGN record says of a game.
struct PgnGame {
  std::string date;  // "YYYY.MM.DD", the day it began to be followed
  std::string red, black;
  int red_elo = 0, black_elo = 0;
  std::vector<std::string> moves;  // "h2e2", undos already taken back
};

// "1-0", "0-1" or "1/2-1/2" for a result whose first word is "Red", "Black" or "Both"; "*" for
// any other, an empty one included.
std::string_view PgnResult(std::string_view result_text);
// The move text of the line ("H2-E2", "H2xE2") in ICCS coordinates ("h2e2"); nothing for a text
// that does not name two squares of the board.
std::optional<std::string> IccsMove(const char* move_text);
// The whole record of `game` ending in `result`, its lines cut at 80 columns, a blank line after.
std::string PgnRecord(const PgnGame& game, std::string_view result);
// Why `path` cannot be the PGN file, said before any game is followed: a symbolic link, a folder,
// a FIFO or anything else that is not a file (a missing file is made at the first game's end).
std::optional<std::string> CheckPgnFile(const std::string& path);

// The game followed and the file its record goes to. The parser tells it what the server reports;
// it writes nothing before a game ends.
class PgnLog {
 public:
  explicit PgnLog(std::string path) : path_(std::move(path)) {}

  // A game is created or observed (forms C and G). Another game followed until now ends with an
  // unknown result; the same game again starts afresh, its moves being sent again.
  void Started(int64_t number, std::string red, std::string black, int red_elo, int black_elo);
  // A move line's move or "undo" (form E).
  void Moved(const char* node);
  // A replay line's move or "undo" (form A): the followed game's, unless a stored game is being
  // looked at since the game began.
  void Replayed(const char* node);
  // A stored game is looked at (form H): the replay lines from now on are its moves.
  void LookStarted();
  // The game followed ends with `result_text` (form D), or with an unknown result (form F, the
  // end of the program: an empty text). Nothing when no game is followed.
  void Ended(std::string_view result_text);

  bool Following() const { return following_; }
  // Whether a record could not be written, told or not.
  bool EverFailed() const { return failure_.has_value(); }
  // The first failure to write a record, once; nothing after that, whatever fails later.
  std::optional<std::string> TakeFailure();

 private:
  void Apply(const char* node);
  void Write(std::string_view result);

  std::string path_;
  bool following_ = false;
  int64_t number_ = 0;
  bool replays_are_the_game_ = false;
  PgnGame game_;
  std::optional<std::string> failure_;
  bool failure_told_ = false;
};

}  // namespace core

// The program's log (--pgn): the parser's hooks reach it through ThePgnLog, which is null while
// no games are saved. Stopping it, which the end of the program does too, writes the game still
// followed and reports on standard error a failure not told before.
void StartPgnLog(const std::string& path);
// Returns whether every record of the run was saved.
bool StopPgnLog();
core::PgnLog* ThePgnLog();
