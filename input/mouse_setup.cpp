#include "input/mouse_setup.h"

#include "mouse/cursors.h"
#include "mouse/mouse.h"
#include "screen/layout.h"

namespace {

// A press snaps to a point within this many pixels of it, across and down.
constexpr int kSnap = 10;

}  // namespace

void InitMouse() {
  mouse.Enable();
  mouse.Show();
  mouse.xyLimit(0, maxx, 0, maxy);
  mouse.SetSpeedThreshold(32);
  mouse.SetClickThreshold(250);
  // The class keeps one repeat setting: the second call replaces the first, so only the right
  // button repeats (holding it keeps stepping back).
  mouse.SetRepeatRate(LEFTBUTTON, 50, 100);
  mouse.SetRepeatRate(RIGHTBUTTON, 200, 100);
  mouse.SetCursor(gcHand);
  // Nothing pressed before client mode is handled in it.
  mouse.ClearBuffer();
  mouse.ClearEvent();
}

int16_t NearPoint(int16_t x, int16_t y, int16_t& board_x, int16_t& board_y) {
  // C++ division truncates towards zero and the remainder takes the dividend's sign, so left of the
  // first file and above the top row the remainders are negative and count as that file and row.
  const int dx = x - BDx, dy = y - BDy;
  const int qx = dx / gw, rx = dx % gw;
  const int qy = dy / gw, ry = dy % gw;
  int file = 0, row = 0;
  if (rx <= kSnap) {
    file = 'A' + qx;
  } else if (rx >= gw - kSnap) {
    file = 'B' + qx;
  } else {
    return 0;
  }
  if (ry <= kSnap) {
    row = 9 - qy;
  } else if (ry >= gw - kSnap) {
    row = 8 - qy;
  } else {
    return 0;
  }
  // Far left of or above the grid (never inside the board window) the quotients would name files
  // and rows that do not exist.
  if (file < 'A' || file > 'I' || row < 0 || row > 9) return 0;
  board_x = int16_t(file);
  board_y = int16_t(row);
  return 1;
}
