/*
 * Resets the globals directly and leaves to ForgetShownGame what they don't reach, such as a game
 * kept aside.
 */
#include "game/kept_state.h"

#include "game/clock.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "game/shown_game.h"

void game::ResetKeptState() {
  current_game = 0;
  look_game = 0;
  ForgetShownGame();
  red_to_move = 0;
  redtime = blacktime = 0;
  current_time = prev_time = 0;
  clock_shown = true;
  pBell = Ring;
  pMouseAction = MouseFollow;
}
