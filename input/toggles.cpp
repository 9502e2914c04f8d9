#include "input/toggles.h"

#include <new>
#include <vector>

#include "core/record.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "input/pick.h"
#include "platform/program/fatal.h"
#include "platform/graphics/graphics.h"
#include "screen/board_drawing.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/panes.h"

int16_t BellOn = 1;
int16_t mouse_follow = 1;

namespace {

[[noreturn]] void NoHeapForTitles() {
  platform::FailWithMessage("not enough heap space\n");
}

}  // namespace

void ToggleCoord() {
  if (CoordOn) {
    EraseCoord();
    CoordOn = 0;
  } else {
    PutCoord();
    CoordOn = 1;
  }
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

void SwitchBoardSide() {
  TurnBoard(red_bottom ? 0 : 1);
  SwitchTitle();
  // The redraw painted over a picked piece's mark; it comes back on the piece's new point.
  ToggleMark();
}

void SwitchTitle() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
  const int right = BoardWinX2;
  const unsigned n = platform::ImageSize(0, rty, right, rty + th - 1);
  std::vector<uint8_t> red_line, black_line;
  try {
    red_line.resize(n);
    black_line.resize(n);
  } catch (const std::bad_alloc&) {
    NoHeapForTitles();
  }
  platform::GetImage(0, rty, right, rty + th - 1, red_line.data());
  platform::GetImage(0, bty, right, bty + th - 1, black_line.data());
  platform::PutImage(0, rty, black_line.data(), platform::PutMode::kCopy);
  platform::PutImage(0, bty, red_line.data(), platform::PutMode::kCopy);
}
