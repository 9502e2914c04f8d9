// The game shown and the game kept aside: what the server's lines change in a game's model, drawn
// as it changes while that model is the one on the screen. A stored game looked at while a game is
// shown takes its place on the board: the game followed goes on in a second model, unseen, and
// comes back as it stands when the look ends.
#pragma once

#include <cstdint>

#include "core/record.h"
#include "core/server_line.h"

// The number of the game followed (0 for none). Wider than the line's 16 bits so that any number
// the server sends is kept and shown whole.
extern int64_t current_game;
extern int16_t look_game;  // 1 while a stored game is looked at

// The model of the game followed: the game shown, or the one kept aside while a stored game is
// looked at in its place.
GameModel& FollowedGame();
// Whether a game is kept aside.
bool GameKeptAside();

// Forms C and G: the game shown becomes this one, on a fresh board, red at the bottom unless the
// user plays black; its clocks (from redtime and blacktime), players and number written. A look
// ends first, as F3 would end it, and a game kept aside is given up.
void BeginGame(const ServerLine& l);
// Whether a move text or "undo" can be applied to `game`: it needs a record, an undo a move of
// it, and a move text two squares.
bool Applicable(const GameModel& game, const char* node);
// An applicable move or undo applied to `game`'s record and board, drawn when `game` is shown.
void Apply(GameModel& game, const char* node);
// Form E on a player line of `game`: the mover's clock from redtime or blacktime, then the move
// text on the mover's line and none on the other's. Drawn when `game` is shown.
void ShowClock(GameModel& game, bool red_moved);
void ShowMove(GameModel& game, const char* text, bool red_moved);
// Form D: the game followed has ended with `result`. The board stays as it is shown; the record
// goes. A game kept aside keeps its result for its return.
void EndGame(int64_t number, const char* result);
// Form F for the game followed: the board redrawn and the game forgotten; kept aside, it is only
// dropped, and the look stays as it is.
void RemoveGame();
// Form H: a stored game on a fresh board, its player names on the player lines; a game followed
// goes aside with all it shows, unless one is kept already.
void BeginLook(const ServerLine& l);

// Client mode's entry: while a game or a look is shown, the game information line and both player
// lines drawn again from the values last written (clocks, players, last move, look names).
void RedrawShownGame();
// What RedrawShownGame draws is forgotten, for a caller that blanks the player lines and the game
// information line itself (the end of look mode, after RedrawBoardWin), and so is a game kept
// aside.
void ForgetShownGame();
// The end of a look begun while a game was shown: that game back on the board as it stands now,
// its moves, clocks, player lines and game line (with its result, when it ended meanwhile), in its
// orientation, and look mode off. False, and nothing done, when no game was kept aside.
bool BringBackShownGame();
