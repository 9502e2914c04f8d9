/*
 * Flips one client setting per call; for coordinates, bell and tracing, the flag changes together
 * with the drawing or handler it stands for, and then picks the menu label.
 */
#include "input/toggles.h"

#include "core/record.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "input/pick.h"
#include "screen/board_drawing.h"
#include "screen/menu.h"
#include "screen/panes.h"

int16_t BellOn = 1;
int16_t mouse_follow = 1;

void ToggleCoord() {
  if (CoordOn) {
    EraseCoord();
    CoordOn = 0;
  } else {
    PutCoord();
    CoordOn = 1;
  }
  // CoordOn is already flipped here, so the label shown is the new state's.
  ModifyMenu(0, 0, kCoordLabel[CoordOn]);
}

void ToggleBell() {
  if (BellOn) {
    pBell = Mute;
    BellOn = 0;
  } else {
    pBell = Ring;
    BellOn = 1;
  }
  ModifyMenu(1, 0, kBellLabel[BellOn]);
}

void ToggleMouseFollow() {
  if (mouse_follow) {
    pMouseAction = MouseStay;
    mouse_follow = 0;
  } else {
    pMouseAction = MouseFollow;
    mouse_follow = 1;
  }
  ModifyMenu(1, 1, kTraceLabel[mouse_follow]);
}

// The pick itself needs no change: move_string holds board coordinates, which ToggleMark turns for
// the side now at the bottom.
void SwitchBoardSide() {
  TurnBoard(red_bottom ? 0 : 1);
  SwitchTitle();
  // The redraw painted over a picked piece's mark; it comes back on the piece's new point.
  ToggleMark();
}
