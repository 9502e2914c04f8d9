// Client mode: the graphical board, entered from terminal mode with F2 and left with ESC, the
// TERM MODE button or a quit request. Each pass of its loop: the mouse action, the keyboard, one
// received byte into the line collector, the clock.
#pragma once

#include <cstdint>

#include "mouse/mouse.h"

// The mouse action: HandleMouse with a pointing device, DoNothing without; non-zero asks to leave.
extern int16_t (*mouseptr)();
extern MouseEventHandler myHandler;
extern int16_t exit_to_term;

// Runs client mode and returns to terminal mode.
void Client();
// Sends "set client on", clears the screen and draws the board, the pieces and the menu as the
// kept state has them.
void InitWin();
int16_t DoNothing();
