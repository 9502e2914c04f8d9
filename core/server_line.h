// The server-line reader: one line of the server's text, as the line collector hands it on, turned
// into a value that says which of the forms that describe a game it is (a replayed move, a game
// saved, created, ended, a move or undo, an observed game removed or added, a stored game looked
// at, the prompt) and what its fields hold. Forms are recognised by their first word and fixed
// offsets, and fields are read with the scan rules and field widths that tracking keeps. Nothing
// here touches a program-wide variable or draws; applying a line is the game's business.
#pragma once

#include <cstddef>
#include <cstdint>

namespace server_line {

// What the client keeps, in characters: a line (a longer one reaches the reader in pieces), a
// player's name, a move text, and the word that follows the names in a game line.
constexpr size_t kLineLength = 179;
constexpr size_t kNameLength = 19;
constexpr size_t kMoveLength = 5;
constexpr size_t kWordLength = 9;

}  // namespace server_line

// The forms, by the letters tracking names them with; kText is every other line.
enum class LineForm : char {
  kText = 'S',
  kReplay = 'A',   // "(n) H2-E2": a move of a game being brought up to date
  kSaved = 'B',    // "Game saved"
  kCreated = 'C',  // "Game n red - black ... created. facts"
  kResult = 'D',   // "Game n red - black Red wins ...", the word starting with R or B
  kMove = 'E',     // "Game n red - black n move red_time black_time"
  kRemoved = 'F',  // "observe: Game n red - black removed ..."
  kAdded = 'G',    // "observe: Game n red - black added ... list. facts"
  kLook = 'H',     // "look: Game: red.black."
  kPrompt = 'I',   // "QSRV%"
};

// A line read. Only the fields of its form are set; numbers are kept whole in 64 bits, and a word
// longer than its field is cut to it (`cut` says so).
struct ServerLine {
  LineForm form = LineForm::kText;
  int64_t game = 0;                                         // C to G
  char red[server_line::kNameLength + 1] = "";              // C to H
  char black[server_line::kNameLength + 1] = "";            // C to H
  int64_t move_number = 0;                                  // C, E, G
  char move[server_line::kMoveLength + 1] = "";             // A, C, E, G: a move text or "undo"
  int64_t red_time = 0, black_time = 0;                     // C, E, G: seconds left
  int64_t increment = 0, red_rating = 0, black_rating = 0;  // C, G
  size_t result_at = 0;  // D: where the result text starts in the line, running to its end
  bool cut = false;
};

// Reads a line of at most kLineLength characters (any length is read safely).
ServerLine ReadServerLine(const char* line);

// Whether tracking keeps all that a line of `length` characters says: the line within
// kLineLength, no word cut, and the numbers that the model holds in 16 bits (the clocks, the
// increment, the ratings) within them. The game and move numbers are kept whole at any size, and
// a look line's names may be longer than the player line shows: only their start is meant for it.
bool KeptWhole(const ServerLine& l, size_t length);
