#include "screen/board_drawing.h"

#include <cstdio>

#include "images/load_image.h"
#include "mouse/mouse.h"
#include "platform/graphics/graphics.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "screen/viewport.h"

int16_t CoordOn = 0;

namespace {

// The pieces of the initial set-up, in the order they are drawn.
struct SetUpPiece {
  COLORS color;
  Token kind;
  char file;
  int16_t row;
};

constexpr SetUpPiece kSetUp[] = {
    {RED, KING, 'E', 0},     {RED, GUARD, 'D', 0},      {RED, GUARD, 'F', 0},
    {RED, MINISTER, 'C', 0}, {RED, MINISTER, 'G', 0},   {RED, KNIGHT, 'B', 0},
    {RED, KNIGHT, 'H', 0},   {RED, ROOK, 'A', 0},       {RED, ROOK, 'I', 0},
    {RED, CANNON, 'B', 2},   {RED, CANNON, 'H', 2},     {RED, PAWN, 'A', 3},
    {RED, PAWN, 'C', 3},     {RED, PAWN, 'E', 3},       {RED, PAWN, 'G', 3},
    {RED, PAWN, 'I', 3},     {BLACK, KING, 'E', 9},     {BLACK, GUARD, 'D', 9},
    {BLACK, GUARD, 'F', 9},  {BLACK, MINISTER, 'C', 9}, {BLACK, MINISTER, 'G', 9},
    {BLACK, KNIGHT, 'B', 9}, {BLACK, KNIGHT, 'H', 9},   {BLACK, ROOK, 'A', 9},
    {BLACK, ROOK, 'I', 9},   {BLACK, CANNON, 'B', 7},   {BLACK, CANNON, 'H', 7},
    {BLACK, PAWN, 'A', 6},   {BLACK, PAWN, 'C', 6},     {BLACK, PAWN, 'E', 6},
    {BLACK, PAWN, 'G', 6},   {BLACK, PAWN, 'I', 6},
};

// Where the labels stand: the top and bottom margins, the left and right ones.
constexpr int kTopLabelY = 20, kBottomLabelY = 432;
constexpr int kLeftLabelX = 1, kRightLabelX = 371;

void Label(int x, int y, int number) {
  char text[4];
  std::snprintf(text, sizeof text, "%d", number);
  platform::OutTextXY(x, y, text);
}

// The file numbers in `number_color`, and the file letters and row numbers that name the squares
// under orientation `bottom`, in `name_color`.
void DrawCoord(int16_t bottom, int number_color, int name_color) {
  platform::SetColor(number_color);
  for (int k = 1; k <= 9; ++k) {
    Label(xabs(char('A' + k - 1)) + 1, kTopLabelY, k);
    Label(xabs(char('A' + 9 - k)) + 1, kBottomLabelY, k);
  }
  platform::SetColor(name_color);
  for (char letter = 'A'; letter <= 'I'; ++letter) {
    const char text[2] = {letter, '\0'};
    const int x = xabs(TurnFile(bottom, letter)) - 9;
    platform::OutTextXY(x, kTopLabelY, text);
    platform::OutTextXY(x, kBottomLabelY, text);
  }
  for (int16_t row = 0; row <= 9; ++row) {
    const int y = yabs(TurnRow(bottom, row));
    Label(kLeftLabelX, y, row);
    Label(kRightLabelX, y, row);
  }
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

bool OnBoard(char x, int16_t y) {
  return x >= 'A' && x <= 'I' && y >= 0 && y <= 9;
}

int16_t xabs(char x) {
  return int16_t((x - 'A') * gw + BDx);
}

int16_t yabs(int16_t y) {
  return int16_t((9 - y) * gw + BDy);
}

void CreateBoard() {
  platform::SetColor(BOARDC);
  platform::Rectangle(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
  // Bounded by the rectangle alone: the old grid and pieces are painted over, the labels (which
  // touch no line) are not reached.
  platform::SetFillColor(BOARDC);
  platform::FloodFillInBox(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2, BDx, BDy, BOARDC);

  platform::SetColor(GRIDC);
  platform::SetLineStyle(platform::kSolidLine);
  const int left = BDx, right = BDx + Bw, top = BDy, bottom = BDy + Bh;
  for (int i = 0; i <= 9; ++i) platform::Line(left, top + gw * i, right, top + gw * i);
  // The inner files stop at the river.
  const int river_top = top + 4 * gw, river_bottom = top + 5 * gw;
  for (int i = 1; i <= 7; ++i) {
    const int x = left + gw * i;
    platform::Line(x, top, x, river_top);
    platform::Line(x, bottom, x, river_bottom);
  }
  platform::Line(left, top, left, bottom);
  platform::Line(right, top, right, bottom);
  // The palaces span files D to F and three rows at either end.
  const int palace_left = left + 3 * gw, palace_right = left + 5 * gw;
  platform::Line(palace_left, top, palace_right, top + 2 * gw);
  platform::Line(palace_right, top, palace_left, top + 2 * gw);
  platform::Line(palace_left, bottom, palace_right, bottom - 2 * gw);
  platform::Line(palace_right, bottom, palace_left, bottom - 2 * gw);
}

void DrawPiece(Token ptype, COLORS pcolor, char x, int16_t y) {
  const int side = pcolor == BLACK ? 1 : 0;
  const uint8_t* image = images::piece_image[side][ptype].get();
  if (image == nullptr) return;  // outside client mode there are no images
  platform::PutImage(xabs(x) - kImageDx, yabs(y) - kImageDy, image, platform::PutMode::kOr);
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

void PutPickMark(char x, int16_t y) {
  if (images::box_image == nullptr) return;
  screen::UseWholeScreen();
  mouse.Hide();
  platform::PutImage(xabs(x) - kImageDx, yabs(y) - kImageDy, images::box_image.get(),
                     platform::PutMode::kXor);
  mouse.Show();
}

void InitPieces() {
  for (const SetUpPiece& p : kSetUp) DrawPiece(p.kind, p.color, p.file, p.row);
}

void PutCoord() {
  DrawCoord(red_bottom, REDFGC, BLKBGC);
}

void EraseCoord() {
  DrawCoord(red_bottom, BOARDC, BOARDC);
}

void RedrawBoardWin() {
  mouse.Hide();
  screen::UseWholeScreen();
  platform::SetFillColor(SCREENC);
  platform::Bar(0, 0, BoardWinX2, maxy);
  GameInfoWin();
  screen::UseWholeScreen();
  CreateBoard();
  InitPieces();
  // The pieces were just drawn red at the bottom, so the labels follow them, not `red_bottom`.
  if (CoordOn) DrawCoord(1, REDFGC, BLKBGC);
  mouse.Show();
}

void DrawBoardPieces(int16_t bottom) {
  for (int16_t i = 0; i < 10; ++i) {
    for (int j = 0; j < 9; ++j) {
      const char c = board.array[i][j];
      if (c == '.') continue;
      const bool black = c >= 'a' && c <= 'z';
      const char letter = black ? char(c - 'a' + 'A') : c;
      DrawPiece(GetType(letter), black ? BLACK : RED, TurnFile(bottom, char('A' + j)),
                TurnRow(bottom, i));
    }
  }
}
