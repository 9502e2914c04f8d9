#include "client/kept_state.h"

#include "client/client_mode.h"
#include "client/line_collector.h"
#include "core/password_prompt.h"
#include "core/record.h"
#include "game/clock.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "input/client_keys.h"
#include "input/mouse_entry.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "screen/board_drawing.h"
#include "screen/layout.h"
#include "screen/panes.h"

void ResetKeptState() {
  // The game shown: its record and position, the orientation, the clocks, the player lines.
  ClearGameNode();
  board = BDconst;
  red_bottom = 1;
  rty = kRedBottomY;
  bty = kRedTopY;
  current_game = 0;
  look_game = 0;
  red_to_move = 0;
  redtime = blacktime = 0;
  current_time = prev_time = 0;
  clock_shown = true;
  ForgetShownGame();
  // The toggles and the actions they switch.
  CoordOn = 0;
  BellOn = 1;
  pBell = Ring;
  mouse_follow = 1;
  pMouseAction = MouseFollow;
  // The picked piece and the last point pressed.
  move_string[0] = '\0';
  board_x = board_y = 0;
  // The command line typed in client mode, and the line being collected.
  client_line::cnt = 0;
  client_line::pool_x = client_line::pool_y = 0;
  collector::cnt = 0;
  collector::continued = false;
  password_prompt::Reset();
  // The server pane's next line and the 8x8 font's cell.
  comm_y = 0;
  tw = th = 8;
  // The loop's mouse action and leave request, set again by each entry.
  mouseptr = DoNothing;
  exit_to_term = 0;
}
