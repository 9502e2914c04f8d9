// The reading of the server's lines in client mode: the handful of line forms that describe a game
// (a replayed move, a game saved, created, ended, a move or undo, an observed game removed or
// added, a stored game looked at, the prompt) drive the game state, the record, the board, the
// clocks and the player lines; the result says whether the line is also printed.
#pragma once

#include <cstdint>
#include <string>

enum status : int16_t { SHOW = 0, HIDE = 1 };

// The number of the game shown (0 for none). Wider than the line's 16 bits so that any number the
// server sends is kept and shown whole.
extern int64_t current_game;
extern int16_t look_game;  // 1 while a stored game is looked at
extern void (*pBell)();    // Ring or Mute, once for every move line

status LineParse(const char* line);

// The user's name on the server, empty (as at start) when not known: a game created or observed
// in which it plays black starts with black at the bottom.
void SetUserName(std::string name);

// The game information line cleared, then "GAME n" at (381, 5).
void WriteGameName(int64_t n);
// Sends "ob n\r": gives up the game shown when another takes its place.
void KillGame(int64_t n);
void Ring();
void Mute();

// Client mode's entry: while a game or a look is shown, the game information line and both player
// lines drawn again from the values last written (clocks, players, last move, look names).
void RedrawShownGame();
// Added: the values RedrawShownGame draws are forgotten, for a caller that blanks the player lines
// and the game information line itself (the end of look mode, after RedrawBoardWin), and so is a
// game kept aside.
void ForgetShownGame();
// The end of a look begun while a game was shown: that game back on the board as it stands now, its
// moves, clocks, player lines and game line (with its result, when it ended meanwhile), in its
// orientation, and look mode off. False, and nothing done, when no game was kept aside.
bool BringBackShownGame();
