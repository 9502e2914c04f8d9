// The four toggles of client mode (coordinate labels, bell, pointer tracing, board side); the menu
// buttons and the function keys both call them.
#pragma once

#include <cstdint>

// The states of the bell and of tracing (also seen in pBell and pMouseAction); the labels' state is
// CoordOn and the side's red_bottom, which the drawing reads.
extern int16_t BellOn;
extern int16_t mouse_follow;

void ToggleCoord();
void ToggleBell();
void ToggleMouseFollow();
void SwitchBoardSide();
