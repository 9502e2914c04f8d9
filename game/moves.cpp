/*
 * Draws a move square by square and only then changes `board`, since the drawing still reads the
 * old position from it. Squares are a file letter and a row, which TurnFile and TurnRow turn for
 * `red_bottom` just before drawing. The pointer is hidden meanwhile, so each BeginDrawing needs a
 * mouse.Show after it.
 */
#include "game/moves.h"

#include <cctype>

#include "mouse/mouse.h"
#include "screen/board_drawing.h"
#include "screen/layout.h"
#include "screen/viewport.h"

void (*pMouseAction)(int16_t, int16_t, int16_t) = MouseFollow;

namespace {

struct Piece {
  Token kind;
  COLORS color;
};

Piece PieceOf(char letter) {
  // Case carries the colour: 'R' is red, 'r' is black, and GetType gets the capital for both.
  const bool red = std::isupper(static_cast<unsigned char>(letter)) != 0;
  return {GetType(char(std::toupper(static_cast<unsigned char>(letter)))), red ? RED : BLACK};
}

// Has no bounds check, so Applicable must come first; x 'C' with y 4 is array[4][2].
char& Square(char x, int16_t y) {
  return board.array[y][x - 'A'];
}

// A node comes from a checked move text, but review mode hands over whatever the record holds.
bool Applicable(const Node* np) {
  return np != nullptr && OnBoard(np->x1, np->y1) && OnBoard(np->x2, np->y2);
}

void BeginDrawing() {
  screen::UseWholeScreen();
  mouse.Hide();
}

void RecoverSquare(char x, int16_t y) {
  RecoverBoard(TurnFile(red_bottom, x), TurnRow(red_bottom, y));
}

void DrawSquare(char letter, char x, int16_t y) {
  const Piece p = PieceOf(letter);
  DrawPiece(p.kind, p.color, TurnFile(red_bottom, x), TurnRow(red_bottom, y));
}

}  // namespace

void MovePiece(const Node* np) {
  if (!Applicable(np)) return;
  const char mover = Square(np->x1, np->y1);
  BeginDrawing();
  if (Square(np->x2, np->y2) != '.') RecoverSquare(np->x2, np->y2);
  DrawSquare(mover, np->x2, np->y2);
  RecoverSquare(np->x1, np->y1);
  mouse.Show();
  pMouseAction(red_bottom, np->x2, np->y2);
  PlayOnBoard(np);
}

void BackMovePiece(const Node* np) {
  if (!Applicable(np)) return;
  const char mover = Square(np->x2, np->y2);
  BeginDrawing();
  DrawSquare(mover, np->x1, np->y1);
  RecoverSquare(np->x2, np->y2);
  // Must come after the mover is erased from this square, or the captured piece would be wiped
  // too.
  if (np->captured != '.') DrawSquare(np->captured, np->x2, np->y2);
  mouse.Show();
  TakeBackOnBoard(np);
}

void RefreshBoard(int16_t red_bottom) {
  BeginDrawing();
  CreateBoard();
  DrawBoardPieces(red_bottom);
  mouse.Show();
}

void TurnBoard(int16_t bottom) {
  // The labels name squares, so they go while the old orientation still holds.
  if (CoordOn) EraseCoord();
  red_bottom = bottom;
  rty = bottom ? kRedBottomY : kRedTopY;
  bty = bottom ? kRedTopY : kRedBottomY;
  RefreshBoard(red_bottom);
  if (CoordOn) PutCoord();
}

void MouseFollow(int16_t red_bottom, int16_t x2, int16_t y2) {
  // Turned as the pieces are, so that the pointer lands where the piece was drawn.
  const char file = TurnFile(red_bottom, char(x2));
  const int16_t row = TurnRow(red_bottom, y2);
  mouse.Move(int16_t(xabs(file) + 8), int16_t(yabs(row) + 8));
}

void MouseStay(int16_t, int16_t, int16_t) {}
