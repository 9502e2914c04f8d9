/*
 * Puts globals that other screen files define back to their initial values.
 */
#include "screen/kept_state.h"

#include "screen/board_drawing.h"
#include "screen/panes.h"

void screen::ResetKeptState() {
  CoordOn = 0;
  comm_y = 0;
  tw = th = 8;
}
