#include "input/client_keys.h"

#include "core/line_send.h"
#include "core/password_prompt.h"
#include "core/user_name.h"
#include "core/xj_config.h"
#include "game/review.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "platform/console/keyboard.h"
#include "platform/machine/host.h"
#include "platform/serial/serial.h"
#include "screen/command_pane.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "screen/viewport.h"

namespace client_line {
char out_line[kOutLineSize];
int16_t cnt = 0;
int16_t pool_x = 0, pool_y = 0;
}  // namespace client_line

using client_line::cnt;
using client_line::out_line;
using client_line::pool_x;
using client_line::pool_y;

namespace {

using platform::key::kBackspace, platform::key::kEnter, platform::key::kEsc;
constexpr int kCr = 13;

void Append(int code) {
  if (cnt >= client_line::kMostTyped) {
    // The carriage return and the terminating zero must still fit: the character is refused, and
    // the user hears it.
    platform::TheHost().Bell();
    return;
  }
  ClientPoolWin();
  out_line[cnt] = char(code);
  ++cnt;
  EchoChar(pool_x, pool_y, password_prompt::MaskTyped() ? '*' : char(code));
  pool_x = int16_t(pool_x + tw);
  if (pool_x >= kPoolEdge) pool_x = ScrollCommandPane();
}

void DeleteLast() {
  if (cnt == 0) return;
  if (pool_x - tw < 0) {
    // The characters left of the pane scrolled out of it: show the tail that fits again rather
    // than echoing where nothing can be seen.
    --cnt;
    client_line::ShowTypedLine();
    return;
  }
  pool_x = int16_t(pool_x - tw);
  ClientPoolWin();
  BlankEchoChar(pool_x, pool_y);
  --cnt;
}

void SendLine() {
  out_line[cnt] = kCr;
  out_line[cnt + 1] = '\0';
  // A line that cannot go stays typed, to be sent again with Enter.
  if (std::optional<std::string> why = SendWhole(out_line, cnt + 1)) {
    PrintNotice(*why);
    return;
  }
  user_name::LineSent(std::string_view(out_line, size_t(cnt)));
  password_prompt::LineSent();
  cnt = 0;
  ClientPoolWin();
  ClearPool();
  pool_x = 0;
  pool_y = 0;
}

void HandleExtendedKey(int scan_code) {
  screen::UseWholeScreen();
  switch (scan_code) {
    case platform::scan::kF3:
      EndLook();
      // The redraw painted over a picked piece's mark; the piece stays picked, so its mark comes
      // back.
      ToggleMark();
      break;
    case platform::scan::kF7:
      ToggleMouseFollow();
      break;
    case platform::scan::kF8:
      ToggleCoord();
      break;
    case platform::scan::kF9:
      ToggleBell();
      break;
    case platform::scan::kF10:
      SwitchBoardSide();
      break;
    default:
      break;
  }
}

}  // namespace

void client_line::ShowTypedLine() {
  // What typing the whole line would have left in the pane: all of it up to 46 characters, then
  // the 27 a scroll keeps and those typed since the last scroll.
  const int shown =
      cnt < kPoolChars ? cnt : kPoolCharsAfterScroll + (cnt - kPoolChars) % kPoolScrollChars;
  ClearPool();
  ClientPoolWin();
  pool_y = 0;
  pool_x = 0;
  for (int i = cnt - shown; i < cnt; ++i) {
    EchoChar(pool_x, pool_y, password_prompt::Masked() ? '*' : out_line[i]);
    pool_x = int16_t(pool_x + tw);
  }
}

int16_t HandleKeyboard(int16_t extra) {
  if (extra != 0) return 1;  // the key stays waiting
  const int code = platform::ReadKey();
  switch (code) {
    case 0:
      HandleExtendedKey(platform::ReadKey());
      return 0;
    case kBackspace:
      DeleteLast();
      return 0;
    case kEnter:
      SendLine();
      return 0;
    case kEsc:
      return 1;  // the typed line stays for the next visit
    default:
      if (code >= 1 && code <= 255) Append(code);
      return 0;
  }
}
