#include "input/client_keys.h"

#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "core/line_send.h"
#include "core/password_prompt.h"
#include "core/user_name.h"
#include "core/xj_config.h"
#include "game/review.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"
#include "platform/host.h"
#include "platform/program.h"
#include "platform/serial/serial.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"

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
constexpr char kSolidBlock = char(219);
// The command pane shows 47 characters; echoing the 47th moves the line 20 characters to the
// left, so the last 27 stay and echoing goes on after them.
constexpr int kPaneChars = 47, kScrollChars = 20, kCharsAfterScroll = kPaneChars - kScrollChars;
constexpr int kPaneEdge = PoolX2 - PoolX1;  // an echo position from here on is past the pane

void FullScreen() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
}

[[noreturn]] void NoHeapInGraphics() {
  platform::OutText("not enough heap space");
  platform::ReadKey();
  platform::Exit(platform::ExitStatus::kFailure);
}

void DrawChar(int x, char c) {
  const char text[2] = {c, '\0'};
  platform::OutTextXY(x, pool_y, text);
}

// The pane after the line has reached its right end: the last 27 characters moved to its left end,
// the rest cleared.
void ScrollPane() {
  const int w = platform::TextWidth("W");
  const int left = kScrollChars * w;
  std::vector<uint8_t> image;
  try {
    image.resize(platform::ImageSize(left, 0, kPaneEdge, th - 1));
  } catch (const std::bad_alloc&) {
    NoHeapInGraphics();
  }
  platform::GetImage(left, 0, kPaneEdge, th - 1, image.data());
  platform::PutImage(0, 0, image.data(), platform::PutMode::kCopy);
  FullScreen();
  platform::SetFillColor(SCREENC);
  platform::Bar(kCharsAfterScroll * w, PoolY1, PoolX2, PoolY2);
  pool_x = int16_t(kCharsAfterScroll * w);
}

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
  DrawChar(pool_x, password_prompt::MaskTyped() ? '*' : char(code));
  pool_x = int16_t(pool_x + tw);
  if (pool_x >= kPaneEdge) ScrollPane();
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
  platform::SetColor(SCREENC);
  DrawChar(pool_x, kSolidBlock);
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
  FullScreen();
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
  const int shown = cnt < kPaneChars ? cnt : kCharsAfterScroll + (cnt - kPaneChars) % kScrollChars;
  ClearPool();
  ClientPoolWin();
  pool_y = 0;
  pool_x = 0;
  for (int i = cnt - shown; i < cnt; ++i) {
    DrawChar(pool_x, password_prompt::Masked() ? '*' : out_line[i]);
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
