#include "input/mouse_entry.h"

#include "core/line_send.h"
#include "core/record.h"
#include "core/xj_config.h"
#include "game/line_parse.h"
#include "game/review.h"
#include "input/mouse_setup.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "mouse/mouse.h"
#include "platform/serial/serial.h"
#include "screen/board_drawing.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "screen/viewport.h"

int16_t board_x = 0, board_y = 0;

namespace {

constexpr char kCr = 13;
constexpr int kSendLength = 6;
// The menu's cells: the buttons' pitch, gaps included.
constexpr int kCellW = MENUW + MENUS, kCellH = MENUH + MENUS;

bool InBoardWindow(int x, int y) {
  return x >= BoardWinX1 && x <= BoardWinX2 && y >= BoardWinY1 && y <= BoardWinY2;
}

bool InMenu(int x, int y) {
  return x >= MENUX && x <= MenuX2 && y >= MENUY && y <= MenuY2;
}

char RowDigit(int16_t row) {
  return char('0' + row);
}

// A hit on point (board_x, board_y): picks the square, or with one picked sends the move.
void PickOrSend() {
  const char file = TurnFile(red_bottom, char(board_x));
  const int16_t row = TurnRow(red_bottom, board_y);
  if (!Picked()) {
    move_string[0] = file;
    move_string[1] = RowDigit(row);
    move_string[2] = '-';
    move_string[3] = '\0';
    ToggleMark();
    return;
  }
  move_string[3] = file;
  move_string[4] = RowDigit(row);
  move_string[5] = kCr;
  move_string[6] = '\0';
  ToggleMark();  // removes it
  // The server answers a refused move with a line of its own; a move that could not go at all is
  // said, and the pick is dropped all the same.
  if (std::optional<std::string> why = SendWhole(move_string, kSendLength)) PrintNotice(*why);
  move_string[0] = '\0';
}

// Leaving (cell (1, 2)) is not a command here: HandleMouse returns before running any.
void RunMenuCell(int column, int row) {
  if (row == 0) {
    if (column == 0) {
      ToggleCoord();
    } else {
      ToggleBell();
    }
  } else if (row == 1) {
    if (column == 0) {
      SwitchBoardSide();
    } else {
      ToggleMouseFollow();
    }
  } else if (column == 0) {
    SwitchBoardSide();  // the empty cell below "SWITCH SIDE F10"
  }
}

}  // namespace

int16_t HandleMouse() {
  screen::UseWholeScreen();
  mouse.GetEvent();
  // Both questions are about the event just taken, whatever the commands below draw or move.
  const bool left = mouse.Pressed(LEFTBUTTON) != 0;
  const bool right = mouse.Pressed(RIGHTBUTTON) != 0;
  const int x = mouse.x(), y = mouse.y();

  if (left) {
    if (InBoardWindow(x, y)) {
      if (look_game) {
        LookGame(LEFTBUTTON);
      } else if (NearPoint(int16_t(x), int16_t(y), board_x, board_y)) {
        PickOrSend();
      }
    } else if (InMenu(x, y)) {
      const int column = (x - MENUX) / kCellW, row = (y - MENUY) / kCellH;
      if (column == 1 && row == 2) return 1;
      mouse.Hide();
      RunMenuCell(column, row);
      mouse.Show();
    }
  }
  if (right) {
    if (InBoardWindow(x, y) && look_game) {
      LookGame(RIGHTBUTTON);
    } else {
      ReviewGame();
    }
  }
  return 0;
}
