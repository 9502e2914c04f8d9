// The reading of the server's lines in client mode: the handful of line forms that describe a game
// (a replayed move, a game saved, created, ended, a move or undo, an observed game removed or
// added, a stored game looked at, the prompt) drive the game state, the clocks and the bell, the
// game shown (its record, board and player lines) and the PGN log; the result says whether the
// line is also printed.
#pragma once

#include <cstdint>

#include "game/shown_game.h"  // current_game and look_game, which the lines set

enum status : int16_t { SHOW = 0, HIDE = 1 };

extern void (*pBell)();  // Ring or Mute, once for every move line

status LineParse(const char* line);

// Sends "ob n\r": gives up the game shown when another takes its place.
void KillGame(int64_t n);
void Ring();
void Mute();
