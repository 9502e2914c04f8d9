// Mouse move entry and the menu: a left press on a point picks a piece (the mark drawn in XOR) or,
// with one picked, sends the move; presses on the menu run its commands; look mode's steps and
// review mode on the right button.
#pragma once

#include <cstdint>

// The last point a press snapped to, in screen orientation.
extern int16_t board_x, board_y;

// Handles at most one mouse event; 1 asks to leave client mode (the TERM MODE button).
int16_t HandleMouse();
