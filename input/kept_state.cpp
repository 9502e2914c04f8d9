/*
 * Restores the toggles' flags, the pick and the typed line; old characters stay in the buffers,
 * cut off by the terminator and cnt.
 */
#include "input/kept_state.h"

#include "input/client_keys.h"
#include "input/mouse_entry.h"
#include "input/pick.h"
#include "input/toggles.h"

void input::ResetKeptState() {
  BellOn = 1;
  mouse_follow = 1;
  move_string[0] = '\0';
  board_x = board_y = 0;
  client_line::cnt = 0;
  client_line::pool_x = client_line::pool_y = 0;
}
