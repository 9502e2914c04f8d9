// The state game tracking keeps for the whole run: the game followed and whether a look is shown,
// a game kept aside, the clocks and the side to move, and the bell and pointer actions.
#pragma once

namespace game {

// Game tracking's part of the kept state back to its value at program start.
void ResetKeptState();

}  // namespace game
