#include "client/kept_state.h"

#include "client/client_mode.h"
#include "client/line_collector.h"
#include "core/kept_state.h"
#include "game/kept_state.h"
#include "input/kept_state.h"
#include "screen/kept_state.h"

void ResetKeptState() {
  core::ResetKeptState();
  screen::ResetKeptState();
  game::ResetKeptState();
  input::ResetKeptState();
  // The line being collected, and the loop's mouse action and leave request, set again by each
  // entry.
  collector::cnt = 0;
  collector::continued = false;
  mouseptr = DoNothing;
  exit_to_term = 0;
}
