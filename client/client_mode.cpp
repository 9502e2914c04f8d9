#include "client/client_mode.h"

#include "client/line_collector.h"
#include "core/data_files.h"
#include "core/line_send.h"
#include "core/xj_config.h"
#include "game/clock.h"
#include "game/clock_hold.h"
#include "game/line_parse.h"
#include "images/load_image.h"
#include "input/client_keys.h"
#include "input/mouse_entry.h"
#include "input/mouse_setup.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "platform/console/keyboard.h"
#include "platform/machine/activity.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/serial/serial.h"
#include "screen/bgi.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/menu.h"
#include "screen/panes.h"
#include "screen/viewport.h"

int16_t (*mouseptr)() = DoNothing;
MouseEventHandler myHandler;
int16_t exit_to_term = 0;

namespace {

constexpr char kClientOn[] = "set client on\r";
constexpr uint8_t kEveryEvent = 255;

// The menu shows the toggles as they are: a toggle used on an earlier visit keeps its state, and
// its button must not claim the start state.
void RelabelToggles() {
  if (CoordOn) ModifyMenu(0, 0, kCoordLabel[1]);
  if (!BellOn) ModifyMenu(1, 0, kBellLabel[0]);
  if (!mouse_follow) ModifyMenu(1, 1, kTraceLabel[0]);
}

// What happened to the line, said in the server pane; a line open again hears "set client on"
// again, which a server forgets with the connection, and the clock counts on from now.
void TakeLineNotices() {
  while (std::optional<platform::LineNotice> notice = platform::TakeLineNotice()) {
    PrintNotice(notice->text);
    if (notice->kind == platform::LineNoticeKind::kRestored) {
      SendWhole(kClientOn, sizeof kClientOn - 1);
      prev_time = int32_t(platform::TickCount());
    }
  }
}

// What the loop knows between passes: the activity count when it last found the keys, or the
// line's notices, empty. A key pushed, a notice given, a pointer report, a tick or a quit request
// each note activity, so while the count stands there is still nothing to find, and the pass asks
// only what it must: the polling point (which may look and bring something) and the quit signal.
struct Quiet {
  uint64_t keys = UINT64_MAX;
  uint64_t notices = UINT64_MAX;
};

// KeyWaiting for a key buffer known to be empty: the poll it would make, then its answer.
bool KeyWaitingFromEmpty(uint64_t empty_at) {
  platform::Poll();
  if (platform::ActivityCount() == empty_at) return platform::QuitRequested();
  return platform::KeysQueued() != 0 || platform::QuitRequested();
}

}  // namespace

int16_t DoNothing() {
  return 0;
}

void InitWin() {
  SendWhole(kClientOn, sizeof kClientOn - 1);
  comm_y = 0;
  ClearClientScreen();
  // The board as the kept state has it: on the first visit the empty board and the 32 pieces of
  // the initial set-up, red at the bottom, with no labels.
  CreateBoard();
  DrawBoardPieces(red_bottom);
  if (CoordOn) PutCoord();
  ShowMenu();
  RelabelToggles();
  if (Picked()) ToggleMark();
  RedrawShownGame();
  client_line::ShowTypedLine();
  screen::UseWholeScreen();
}

void Client() {
  BGI mygraph;
  ProgramPalette();
  images::LoadImage(data_files::PathOf(data_files::kPieceFile).c_str());
  InitWin();

  mouseptr = DoNothing;
  myHandler = MouseEventHandler(MB_EVENT, MouseHandler);
  if (mouse.Exists()) {
    mouse.InstallHandler(kEveryEvent, MouseHandler);
    InitMouse();
    mouseptr = HandleMouse;
  } else {
    ShowNoMouseNotice();
  }

  // A leave request from the mouse or the keyboard still lets the rest of the pass run.
  Quiet quiet;
  do {
    exit_to_term = mouseptr();
    const bool key = platform::ActivityCount() == quiet.keys ? KeyWaitingFromEmpty(quiet.keys)
                                                             : platform::KeyWaiting();
    if (key) {
      exit_to_term = HandleKeyboard(exit_to_term);
      quiet.keys = UINT64_MAX;
    } else {
      quiet.keys = platform::ActivityCount();
    }
    // A byte waiting is taken at once; only an empty ring asks the line (lc_icnt polls). The
    // byte's own note of activity says nothing new.
    const uint64_t before_byte = platform::ActivityCount();
    int c = platform::lc_get(port);
    if (c >= 0) {
      if (quiet.keys == before_byte) quiet.keys = platform::ActivityCount();
      if (quiet.notices == before_byte) quiet.notices = platform::ActivityCount();
    } else if (platform::lc_icnt(port) != 0) {
      c = platform::lc_get(port);
    }
    if (c >= 0) {
      CommWin();
      ClientMode(static_cast<char>(c));
    }
    if (platform::ActivityCount() != quiet.notices) {
      TakeLineNotices();
      quiet.notices = platform::ActivityCount();
    }
    // The clocks stand still while the line is down (no report can come to correct them), and
    // while the server says they stand.
    if (current_game != 0 && !platform::LineDown(port) && !ClocksHeld()) UpdateClock();
  } while (exit_to_term == 0);

  images::ReleaseImages();
  myHandler.Install();
  mouse.Disable();
}
