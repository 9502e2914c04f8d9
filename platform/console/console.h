// The 80x25 text console: a current window (1-based screen positions) with its colours and cursor,
// clearing, cursor moves that are rejected outside the window, character output with BEL, BS, LF
// and CR handled, wrapping and scrolling, and block copies. Positions of cursor moves are
// window-relative.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Selects the window; ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25. The
// cursor goes to the window's top-left corner.
void Window(int left, int top, int right, int bottom);
void TextColor(int color);
void TextBackground(int color);
// Fills the window with blanks in the current colours and homes the cursor.
void ClrScr();
// Blanks from the cursor to the window's right edge; the cursor stays.
void ClrEol();
// Moves the cursor to (column, row) of the window; a position outside the window is ignored.
void GotoXY(int column, int row);
int WhereX();
int WhereY();
// BEL sounds the bell, BS steps left but not past the first column, LF moves down a row (same
// column), CR goes to the first column; any other byte is drawn in the current colours. Output
// wraps after the last column and the window scrolls up when the cursor passes its bottom row.
void PutCh(int ch);
void CPuts(const char* text);
// PutCh of each byte in turn, in one call: what a run of received text costs is the cells it
// writes, not a call for each byte.
void PutText(std::string_view text);
// Copies the cells (left, top)-(right, bottom) to the block whose top-left corner is (dest_left,
// dest_top), all in screen positions; returns false and copies nothing when either block leaves the
// screen.
bool MoveText(int left, int top, int right, int bottom, int dest_left, int dest_top);

// Back to the state of a fresh console: window 1-80 x 1-25, light grey on black, cells blank.
void ResetConsole();
// The console as shown, 25 lines of 80 characters, UTF-8, each line ended by LF; a character in its
// own background colour is a blank.
std::string ConsoleText();

}  // namespace platform
