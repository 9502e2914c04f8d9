// What a game writes beside the board itself: the game information line (the game's number, its
// result beside it, or the notice of a stored game looked at) and a stored game's player names on
// the player lines. Each writer sets the viewport it needs and leaves the whole screen.
#pragma once

#include <cstdint>

// The game information line cleared, then "GAME n".
void WriteGameName(int64_t n);
// The result text beside the number of game `number` on the game information line, nothing
// erased first: where a three-digit number ends, or after a longer one and a blank.
void WriteResult(int64_t number, const char* result);
// The game information line cleared, then "LOOK: Press <F3> to end LOOK".
void WriteLookNotice();
// A stored game's player name on the player line at `y`.
void WriteLookName(const char* name, int16_t y);
