/*
 * Shows recorded moves on the board window and keeps `board` in step with what is drawn. Squares
 * are named two ways: a node and `board` use fixed files and rows, while RecoverBoard and the
 * pixel lookups take screen orientation, and TurnFile and TurnRow convert between them by
 * `red_bottom`. Each move reads its piece letters from `board` first, draws, and changes `board`
 * last.
 */
#include "game/moves.h"

#include <cctype>

#include "mouse/mouse.h"
#include "platform/graphics/graphics.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/layout.h"

// MovePiece calls this without a null test, so it must point to a function at all times.
void (*pMouseAction)(int16_t, int16_t, int16_t) = MouseFollow;

namespace {

struct Piece {
  Token kind;
  COLORS color;
};

// Upper case is red and lower case black: 'r' gives the type of 'R' with BLACK.
Piece PieceOf(char letter) {
  const bool red = std::isupper(static_cast<unsigned char>(letter)) != 0;
  return {GetType(char(std::toupper(static_cast<unsigned char>(letter)))), red ? RED : BLACK};
}

bool OnBoard(char x, int16_t y) {
  return x >= 'A' && x <= 'I' && y >= 0 && y <= 9;
}

// The row is the first index, so ('C', 7) is array[7][2]. There is no range check here; the move
// functions test their node with Applicable first.
char& Square(char x, int16_t y) {
  return board.array[y][x - 'A'];
}

// A node comes from a checked move text, but review mode hands over whatever the record holds.
bool Applicable(const Node* np) {
  return np != nullptr && OnBoard(np->x1, np->y1) && OnBoard(np->x2, np->y2);
}

// Each caller must end with mouse.Show(), since the pointer stays hidden while the squares are
// drawn.
void BeginDrawing() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
  mouse.Hide();
}

void RecoverSquare(char x, int16_t y) {
  RecoverBoard(TurnFile(red_bottom, x), TurnRow(red_bottom, y));
}

void DrawSquare(char letter, char x, int16_t y) {
  const Piece p = PieceOf(letter);
  DrawPiece(p.kind, p.color, TurnFile(red_bottom, x), TurnRow(red_bottom, y));
}

// The half-lines that can meet at a point, in the order they are drawn.
enum Direction : unsigned {
  kRight = 1u << 0,
  kUp = 1u << 1,
  kLeft = 1u << 2,
  kDown = 1u << 3,
  kUpRight = 1u << 4,
  kUpLeft = 1u << 5,
  kDownLeft = 1u << 6,
  kDownRight = 1u << 7,
};
constexpr unsigned kAll = 0xFF;

// Row 9 is the top edge and row 0 the bottom in this orientation. ('A', 9) loses up and then left,
// leaving right and down; ('D', 2) keeps all four straight lines and gains the diagonal towards
// E1.
unsigned HalfLines(char x, int16_t y) {
  unsigned set = kRight | kUp | kLeft | kDown;
  const bool outer = x == 'A' || x == 'I';
  // The board's edges, and the river that cuts the inner files.
  if (y == 9) {
    set &= ~kUp;
  } else if (y == 0) {
    set &= ~kDown;
  } else if (y == 4 && !outer) {
    set &= ~kUp;
  } else if (y == 5 && !outer) {
    set &= ~kDown;
  }
  // The edges of the files and the palace diagonals.
  switch (x) {
    case 'A':
      set &= ~(kLeft | kUpLeft | kDownLeft);
      break;
    case 'I':
      set &= ~(kRight | kUpRight | kDownRight);
      break;
    case 'D':
      if (y == 2 || y == 9) set |= kDownRight;
      if (y == 0 || y == 7) set |= kUpRight;
      break;
    case 'E':
      // Replacing the whole set loses nothing, because no edge or river rule touches the palace
      // centres.
      if (y == 1 || y == 8) set = kAll;
      break;
    case 'F':
      if (y == 2 || y == 9) set |= kDownLeft;
      if (y == 0 || y == 7) set |= kUpLeft;
      break;
    default:
      break;
  }
  return set;
}

}  // namespace

void MovePiece(const Node* np) {
  if (!Applicable(np)) return;
  const char mover = Square(np->x1, np->y1);
  BeginDrawing();
  // Pieces are put in OR mode, so without this the captured piece's colours would mix with the new
  // one's.
  if (Square(np->x2, np->y2) != '.') RecoverSquare(np->x2, np->y2);
  DrawSquare(mover, np->x2, np->y2);
  RecoverSquare(np->x1, np->y1);
  mouse.Show();
  pMouseAction(red_bottom, np->x2, np->y2);
  // Must come last: the mover and the test for a capture were read from the position before the
  // move.
  PlayOnBoard(np);
}

void BackMovePiece(const Node* np) {
  if (!Applicable(np)) return;
  const char mover = Square(np->x2, np->y2);
  BeginDrawing();
  DrawSquare(mover, np->x1, np->y1);
  RecoverSquare(np->x2, np->y2);
  // Drawn only after the square is recovered, which would otherwise paint the captured piece out
  // again.
  if (np->captured != '.') DrawSquare(np->captured, np->x2, np->y2);
  mouse.Show();
  TakeBackOnBoard(np);
}

void RecoverBoard(char x, int16_t y) {
  if (!OnBoard(x, y)) return;
  const int cx = xabs(x), cy = yabs(y);
  platform::SetColor(BOARDC);
  const int left = cx - RADIUS, top = cy - RADIUS, right = cx + RADIUS, bottom = cy + RADIUS + 1;
  platform::Rectangle(left, top, right, bottom);
  platform::SetFillColor(BOARDC);
  platform::FloodFillInBox(left, top, right, bottom, cx, cy, BOARDC);

  const unsigned set = HalfLines(x, y);
  platform::SetColor(GRIDC);
  struct HalfLine {
    unsigned direction;
    int x1, y1, x2, y2;
  };
  // The down half-line reaches the rectangle's bottom edge, one pixel further than the others.
  const HalfLine lines[] = {
      {kRight, cx, cy, cx + RADIUS, cy},
      {kUp, cx, cy - RADIUS, cx, cy},
      {kLeft, cx - RADIUS, cy, cx, cy},
      {kDown, cx, cy, cx, cy + RADIUS + 1},
      {kUpRight, cx, cy, cx + RADIUS, cy - RADIUS},
      {kUpLeft, cx, cy, cx - RADIUS, cy - RADIUS},
      {kDownLeft, cx, cy, cx - RADIUS, cy + RADIUS},
      {kDownRight, cx, cy, cx + RADIUS, cy + RADIUS},
  };
  for (const HalfLine& l : lines) {
    if (set & l.direction) platform::Line(l.x1, l.y1, l.x2, l.y2);
  }
}

// The parameter hides the global of the same name and does not set it; TurnBoard stores the global
// before calling.
void RefreshBoard(int16_t red_bottom) {
  BeginDrawing();
  CreateBoard();
  DrawBoardPieces(red_bottom);
  mouse.Show();
}

void TurnBoard(int16_t bottom) {
  // The labels name squares, so they go while the old orientation still holds.
  if (CoordOn) EraseCoord();
  // The orientation and both player line positions change before anything is redrawn, so the
  // pieces and the new labels agree.
  red_bottom = bottom;
  rty = bottom ? kRedBottomY : kRedTopY;
  bty = bottom ? kRedTopY : kRedBottomY;
  RefreshBoard(red_bottom);
  if (CoordOn) PutCoord();
}

void MouseFollow(int16_t red_bottom, int16_t x2, int16_t y2) {
  const char file = TurnFile(red_bottom, char(x2));
  const int16_t row = TurnRow(red_bottom, y2);
  mouse.Move(int16_t(xabs(file) + 8), int16_t(yabs(row) + 8));
}

// An empty action with the same signature lets the pointer stay put without a test in MovePiece.
void MouseStay(int16_t, int16_t, int16_t) {}
