// The model of a game: the position (10 rows of 9 piece letters or "."), the initial position,
// the move record as a doubly linked list, the display orientation and what the player lines and
// the game information line show, kept in one object; the game shown is one instance, whose parts
// the client's code knows by their names (`board`, `gamehd`, `gameptr`, `red_bottom`, `rty`,
// `bty`). Also the letter-to-kind mapping. Nothing here knows the rules of xiangqi, and nothing
// here draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Piece kinds; the piece image tables are indexed by them.
enum Token : int16_t {
  ROOK = 0,
  KNIGHT = 1,
  CANNON = 2,
  GUARD = 3,
  MINISTER = 4,
  KING = 5,
  PAWN = 6
};

// The sides, as the display's colour values.
enum COLORS : int16_t { BLACK = 0, RED = 4 };

// Row y, column x - 'A' holds the letter of square (x, y): upper case red, lower case black.
struct Board {
  char array[10][9];
};

// "RNMGKGMNR..........C.....C.P.P.P.P.P..................p.p.p.p.p.c.....c..........rnmgkgmnr"
extern const Board BDconst;

// One move of the record; the head node carries none.
struct Node {
  char x1 = 0, x2 = 0;  // file letters
  int16_t y1 = 0, y2 = 0;
  char captured = '.';  // what stood on the to-square before the move
  Node* next = nullptr;
  Node* prev = nullptr;
};

// What one player line shows, as last written and not blanked since, so that it can be drawn
// again: the clock (its time is the game clock's), the increment, rating and name, the last move,
// and the name of a stored game's player.
struct PlayerLine {
  struct Info {
    int16_t rating = 0, increment = 0;
    std::string name;
  };
  bool clock = false;
  std::optional<Info> info;
  std::optional<std::string> move;
  std::optional<std::string> look_name;
};

// One game as the client keeps it. It owns its record: the nodes are freed with it, and moving it
// hands them over.
class GameModel {
 public:
  // What the game information line shows: nothing, a game's number, or the look notice.
  enum class InfoLine { kNone, kGame, kLook };

  GameModel() = default;
  GameModel(GameModel&& other) noexcept;
  GameModel& operator=(GameModel&& other) noexcept;
  GameModel(const GameModel&) = delete;
  GameModel& operator=(const GameModel&) = delete;
  ~GameModel();

  // Starts a new record (freeing the old one) with only its head.
  void CreateGameNode();
  // Links a node for the move text after `gameptr` (freeing what followed it) and steps onto it;
  // `captured` is read from `board`, so this runs before the move is applied. Needs a record and
  // a valid move text (MoveTextValid).
  void AddGameNode(const char* text);
  // Steps back from `gameptr` (not the head) and frees what followed.
  void UndoGameNode();
  // Frees the whole record; nothing when there is none.
  void ClearGameNode();
  // `board` changed by the move of `np`: forwards from the position before it, or back from the
  // one after it (the captured piece returned). Nothing for a node whose squares are off the
  // board.
  void PlayOnBoard(const Node* np);
  void TakeBackOnBoard(const Node* np);
  // Red at the bottom, as every redraw from scratch leaves the board.
  void ResetOrientation();

  Board board = BDconst;
  // The record: its head, and the node of the position `board` shows. Both null when there is
  // none.
  Node* gamehd = nullptr;
  Node* gameptr = nullptr;
  // The orientation: red at the bottom (1) or at the top (0), and the y of each side's player
  // line, the bottom one or the top one.
  static constexpr int16_t kBottomLineY = 445, kTopLineY = 7;
  int16_t red_bottom = 1, rty = kBottomLineY, bty = kTopLineY;
  InfoLine info = InfoLine::kNone;
  PlayerLine red, black;
};

// The game shown, and its parts by the names the client's code knows them by.
extern GameModel shown_game;
extern Board& board;
extern Node*& gamehd;
extern Node*& gameptr;
extern int16_t& red_bottom;
extern int16_t& rty;
extern int16_t& bty;

// The record operations on the game shown.
void CreateGameNode();
void AddGameNode(const char* text);
void UndoGameNode();
void ClearGameNode();
void PlayOnBoard(const Node* np);
void TakeBackOnBoard(const Node* np);

// "R" ROOK ... "P" PAWN; "K" and every other character KING. Expects an upper-case letter.
Token GetType(char c);

// Whether `text` starts with a file letter "A" to "I" and a row digit, any third character, and
// another file letter and row digit: a move that can be applied without leaving the board.
bool MoveTextValid(const char* text);

// The square of a point under an orientation, and back (the same half-turn): ('A' + 'I' - x, 9 - y)
// when `red_bottom` is 0.
inline char TurnFile(int16_t bottom, char x) {
  return bottom ? x : char('A' + 'I' - x);
}
inline int16_t TurnRow(int16_t bottom, int16_t y) {
  return bottom ? y : int16_t(9 - y);
}
