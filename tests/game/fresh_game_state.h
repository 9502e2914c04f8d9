// The game tracking state a fresh start of the program has, for runs that follow one game after
// another in one process: no game shown or looked at, no record, the clocks at zero and the board
// in the start position. The screen and the toggles are the caller's.
#pragma once

#include "core/record.h"
#include "game/clock.h"
#include "game/line_parse.h"

inline void ResetTrackedGame() {
  current_game = 0;
  look_game = 0;
  red_to_move = 0;
  redtime = blacktime = 0;
  ClearGameNode();
  ForgetShownGame();
  board = BDconst;
}
