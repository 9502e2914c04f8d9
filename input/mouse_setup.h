// The mouse's set-up for client mode and the snapping of a press to a point of the grid.
#pragma once

#include <cstdint>

// Enables and shows the pointer, keeps it on the screen, sets the speed and click thresholds and
// the right button's repeat, takes the hand pointer and empties the queue.
void InitMouse();
// Snaps pixel (x, y) to the point within 10 pixels of it across and down (truncating arithmetic:
// everything left of and above the grid counts as file "A" and row 9). Returns 1 and writes the
// file letter's code and the row, or 0 and writes nothing.
int16_t NearPoint(int16_t x, int16_t y, int16_t& board_x, int16_t& board_y);
