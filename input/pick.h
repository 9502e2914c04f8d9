// The picked piece: the move being entered, from the first press on a point to the second, and the
// selection mark on the picked point. Mouse entry picks and sends; the keys and the toggles that
// redraw the board put the mark back.
#pragma once

// The move being entered, in board coordinates: empty, "H2-" once a piece is picked, and for the
// moment of sending "H2-E2\r".
extern char move_string[7];

// Whether a piece is picked ("H2-").
bool Picked();
// Puts the mark in XOR on the point of the picked square (drawing it, or removing it again);
// nothing when no piece is picked.
void ToggleMark();
