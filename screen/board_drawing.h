// The board side of the client-mode screen: points to pixels, the empty board (a painted rectangle,
// ten rows, the files broken at the river, the palace diagonals) and its drawing restored at one
// point, one piece put in the OR mode, the selection mark, the initial set-up, the coordinate
// labels, and the full redraw of the left column. Absolute coordinates; only RedrawBoardWin and
// the mark set the viewport and hide the pointer themselves.
#pragma once

#include <cstdint>

#include "core/record.h"

// Non-zero while the coordinate labels are shown.
extern int16_t CoordOn;

// Whether file `x` ("A" to "I") and row `y` (0 to 9) name a point.
bool OnBoard(char x, int16_t y);
// The pixel x of a file of points ("A" 30 ... "I" 350), the pixel y of a row (0 at 410, 9 at 50).
int16_t xabs(char x);
int16_t yabs(int16_t y);

void CreateBoard();
// Paints out whatever is drawn around point (x, y) (screen orientation) and redraws the board
// lines that meet there: the empty board's drawing at that point. Nothing off the board.
void RecoverBoard(char x, int16_t y);
// The image of `ptype` for the side `pcolor` (BLACK the black set, anything else red) with its
// top-left corner at (xabs(x) - 17, yabs(y) - 16), in the OR mode.
void DrawPiece(Token ptype, COLORS pcolor, char x, int16_t y);
// The selection mark in the XOR mode on point (x, y) (screen orientation), where a piece image
// stands: drawn there, or removed again. On the whole screen, which stays set, the pointer hidden
// around it; nothing while the mark's image is not loaded.
void PutPickMark(char x, int16_t y);
// The 32 pieces of the initial set-up, red at the bottom.
void InitPieces();
// The labels for the current `red_bottom`, and their removal (before `red_bottom` changes).
void PutCoord();
void EraseCoord();
// The left column cleared, the game information line cleared, the board in its initial set-up, and
// the labels for red at the bottom when they are on.
void RedrawBoardWin();

// The pieces of `board`, red at the bottom for 1 and at the top for 0: what entry into client mode
// and the board's turn draw over the empty board (InitPieces' picture for the initial position).
void DrawBoardPieces(int16_t bottom);
