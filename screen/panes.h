// Client mode's panes and their writers: the screen's background and the notice of a missing
// mouse; selecting and clearing the server pane, the game information line and the command pane;
// the clock, player information and last move on a player line, and the exchange of the two player
// lines; and PrintLine, which word-wraps a server line into the server pane and scrolls it.
#pragma once

#include <cstdint>
#include <string>

// Width and height of a character of the 8x8 font, the unit of the player lines (8 and 8).
extern int16_t tw, th;
// The server pane line (0 to 24) at which the next printed line starts.
extern int16_t comm_y;

// The whole screen set (it stays so) and painted in SCREENC.
void ClearClientScreen();
// "Unable to install mouse. Observing games only. " at (5, 5) of the current viewport, in HITEXTC.
void ShowNoMouseNotice();

void CommWin();
void GameInfoWin();
void ClientPoolWin();
void ClearPool();

// "%3d:%02d" of minutes and seconds (truncating) at (0, y), over seven blanked cells.
void WriteTime(int16_t time, int16_t y);
// "+inc     (rating)  name" at (7 tw, y), not erased first.
void WritePlayerInfo(int16_t rating, const char* name, int16_t y, int16_t inc);
// The move at (36 tw, ywrite); seven cells blanked at (36 tw, yerase) first.
void WriteEraseMove(const char* move, int16_t ywrite, int16_t yerase);
// Exchanges the pixels of the two player lines, the strips (0, rty) and (0, bty), 381 by `th`, on
// the whole screen, which stays set. Without memory for the copies: graphics closed, "not enough
// heap space" on standard output, status 1.
void SwitchTitle();
// Prints `str` from pane line `y` on, wrapped at word boundaries, in HITEXTC for lines starting
// with "!" or "#"; returns the pane line after it (24 once the pane is full).
int16_t PrintLine(const char* str, int16_t y);
// A line of the client's own in the server pane, "! " and `text`, highlighted as the server's
// "!" lines are; comm_y moves on past it.
void PrintNotice(const std::string& text);
// The video BIOS scroll of character cells, with the mouse handler removed around it (which
// empties the mouse's queue) and the pointer shown again after.
void scroll(int16_t left, int16_t top, int16_t right, int16_t bot, int16_t attr, int16_t lines);
