// Client mode: the graphical board, entered from terminal mode with F2 and left with ESC.
#pragma once

// Runs client mode and returns to terminal mode.
void Client();
