// The model of the game shown: the position `board` (10 rows of 9 piece letters or "."), the
// initial position, the move record as a doubly linked list owned by `gamehd`, the display
// orientation, and the letter-to-kind mapping. Nothing here knows the rules of xiangqi, and nothing
// here draws.
#pragma once

#include <cstdint>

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
extern Board board;

// One move of the record; the head node carries none.
struct Node {
  char x1 = 0, x2 = 0;  // file letters
  int16_t y1 = 0, y2 = 0;
  char captured = '.';  // what stood on the to-square before the move
  Node* next = nullptr;
  Node* prev = nullptr;
};

// The record: its head, and the node of the position `board` shows. Both null when there is none.
extern Node* gamehd;
extern Node* gameptr;

// The orientation: red at the bottom (1) or at the top (0), and the y of each side's player line.
extern int16_t red_bottom, rty, bty;

// Starts a new record (freeing the old one) with only its head.
void CreateGameNode();
// Links a node for the move text after `gameptr` (freeing what followed it) and steps onto it;
// `captured` is read from `board`, so this runs before the move is applied. Needs a record and a
// valid move text (MoveTextValid).
void AddGameNode(const char* text);
// Steps back from `gameptr` (not the head) and frees what followed.
void UndoGameNode();
// Frees the whole record; nothing when there is none.
void ClearGameNode();

// `board` changed by the move of `np`: forwards from the position before it, or back from the one
// after it (the captured piece returned). Nothing for a node whose squares are off the board.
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
