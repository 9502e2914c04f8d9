// The game clock: while a game is shown, the side to move loses one second for every 18.2 ticks,
// counted locally between the server's reports and drawn on that side's player line.
#pragma once

#include <cstdint>

extern int16_t redtime, blacktime;  // seconds left, as last reported or counted
extern int16_t red_to_move;         // non-zero while red is to move
extern int32_t current_time;        // the tick count at the last call
extern int32_t prev_time;           // the tick count from which the next second is measured
// False while the game's player lines are not on the screen (a stored game is looked at in its
// place): the clock counts on without drawing.
extern bool clock_shown;

// Counts at most one second a call; below zero too.
void UpdateClock();
