// Client mode's colours: the ten colour settings (EGA codes, fixed for the run), the palette slots
// that all drawing names through its slot constants, and the programming of the palette at each
// entry into client mode. Drawing code never names an EGA code directly.
#pragma once

#include <cstdint>

// Palette slots. The piece slots (3, 7, 9, 13) are odd and the board's (0, 1) at most 1, so a piece
// put in the OR mode over the board shows exactly its own colours.
constexpr int GRIDC = 0;
constexpr int BOARDC = 1;
constexpr int SCREENC = 2;
constexpr int BLKFGC = 3;
constexpr int TEXTC = 4;
constexpr int HITEXTC = 5;
constexpr int BLKBGC = 7;
constexpr int REDFGC = 9;
constexpr int REDBGC = 13;
constexpr int MENUC = 14;

// The settings: one EGA code (0 to 63) for each named slot. `textc` is 63 - `screenc`.
extern int16_t gridc, boardc, screenc, blkfgc, textc, hitextc, blkbgc, redfgc, redbgc, menuc;

// Gives the ten named slots their settings; the other six keep the library's defaults. Right after
// graphics opens, before anything is drawn.
void ProgramPalette();
