// Stepping through the record: review mode, a loop of its own on the mouse that ends when the user
// steps past the last move; look mode's single steps; and the end of look mode.
#pragma once

#include <cstdint>

// Left presses step forwards (past the last move: the end), right presses back. With no record it
// does nothing. A quit request ends it too, and so does a key pressed meanwhile (left waiting).
void ReviewGame();
// 1 one move forwards, 2 one back; anything else nothing.
void LookGame(int16_t button);
// The initial position on a redrawn board window, red at the bottom, and no record; or, when the
// look began while a game was shown, that game as it stands now.
void EndLook();
