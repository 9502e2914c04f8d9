// The terminal screen: the top bar, the server area and the command line, and selecting either area
// as the console's output window.
#pragma once

#include <cstdint>

// clang-format off
extern int16_t bot_x;               // column of row 25 where the next typed character is echoed
extern int16_t screen_x, screen_y;  // where the next received byte goes, in the server area
// clang-format on

// Draws the three areas and resets the echo and output positions; the server area stays selected.
void InitFullScreen();
// The server area (columns 1-80, rows 2-24), light grey on blue.
void ScreenWin();
// The command line (row 25), white on red.
void PoolWin();
