// Moving pieces on the screen and in `board`: one recorded move forwards or back, the whole board
// redrawn in an orientation, and the mouse action that follows every move drawn forwards (the
// pointer onto the moved piece, or nothing).
#pragma once

#include <cstdint>

#include "core/record.h"

// MouseFollow or MouseStay: called with `red_bottom` and the to-square after every move forwards.
extern void (*pMouseAction)(int16_t, int16_t, int16_t);

// `board` must hold the position before the move; draws it (a captured piece erased first),
// calls pMouseAction, and changes `board`.
void MovePiece(const Node* np);
// `board` must hold the position after the move; draws it back (the captured piece again) and
// changes `board`. The mouse action is not called.
void BackMovePiece(const Node* np);
// The empty board and every piece of `board`, red at the bottom for 1 and at the top for 0.
void RefreshBoard(int16_t red_bottom);
// The board shown with red at the bottom (1) or the top (0): `red_bottom` and the player lines' y
// set for it, the board redrawn, and the coordinate labels, when shown, taken away before and put
// back for the new orientation. What the player lines show is the caller's.
void TurnBoard(int16_t bottom);
// The pointer to 8 pixels right of and below the point of square (x2, y2).
void MouseFollow(int16_t red_bottom, int16_t x2, int16_t y2);
void MouseStay(int16_t red_bottom, int16_t x2, int16_t y2);
