#include "shell/terminal_keys.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/line_send.h"
#include "core/password_prompt.h"
#include "core/user_name.h"
#include "core/xj_config.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/serial/serial.h"
#include "shell/terminal_screen.h"

namespace terminal_line {
char out_line[kOutLineSize];
int16_t cnt = 0;
}  // namespace terminal_line

using terminal_line::cnt;
using terminal_line::out_line;

namespace {

using platform::key::kBackspace, platform::key::kEnter, platform::key::kEsc, platform::key::kTab;
constexpr int kCr = 13;
constexpr int kRed = 4, kWhite = 15;
constexpr int kLastColumn = 80;
// After the shift the row shows the most recent 59 characters and echoing goes on at column 60.
constexpr int kShiftFrom = 21, kEchoAfterShift = 60;

// Tab stops are at columns 1, 9, 17, ... 73; from column 73 on there is none left, so the last
// column.
int16_t NextTabStop(int column) {
  return static_cast<int16_t>(std::min(column + 8 - ((column - 1) % 8), kLastColumn));
}

// As many bytes as the longest burst of passes without a look, and no more than a ring holds.
constexpr int kMostInABurst = 4096;

// A typed character as the command line shows it: a star while a password is asked for.
int Shown(char c) {
  return password_prompt::Masked() ? '*' : static_cast<unsigned char>(c);
}

void SendLine() {
  out_line[cnt] = kCr;
  ++cnt;
  out_line[cnt] = '\0';
  // A line that cannot go stays typed, to be sent again with Enter.
  if (std::optional<std::string> why = SendWhole(out_line, cnt)) {
    --cnt;
    ShowNotice(*why);
    return;
  }
  user_name::LineSent(std::string_view(out_line, size_t(cnt - 1)));
  password_prompt::LineSent();
  PoolWin();
  platform::ClrScr();
  cnt = 0;
  bot_x = 1;
}

void DeleteLast() {
  if (cnt <= 0) return;
  --cnt;
  if (bot_x <= 1) {
    // The echo reached the row's left edge after a shift: show the part of the line that fits
    // instead of moving the echo off the row.
    ShowCommandLine();
    return;
  }
  PoolWin();
  --bot_x;
  platform::GotoXY(bot_x, 1);
  platform::TextColor(kRed);
  platform::PutCh(Shown(out_line[cnt]));
  platform::GotoXY(bot_x, 1);
  platform::TextColor(kWhite);
  // After a shift the row shows only the end of the line. Once the last of that is gone the
  // characters before it come back, or the row would be blank while Enter still sends them.
  if (bot_x <= 1 && cnt > 0) ShowCommandLine();
}

void AppendAndEcho(int code) {
  if (cnt >= kMostTyped) {
    // The line is full: the character is refused, and the user hears it.
    platform::TheHost().Bell();
    return;
  }
  out_line[cnt] = static_cast<char>(code);
  ++cnt;
  PoolWin();
  platform::GotoXY(bot_x, 1);
  ++bot_x;
  platform::PutCh(password_prompt::MaskTyped() ? '*' : code);
  if (bot_x == kLastColumn) {
    platform::MoveText(kShiftFrom, 25, kLastColumn, 25, 1, 25);
    bot_x = kEchoAfterShift;
    platform::GotoXY(kEchoAfterShift, 1);
    platform::ClrEol();
  }
}

}  // namespace

void ShowCommandLine() {
  PoolWin();
  platform::ClrScr();
  const int shown = std::min<int>(cnt, kEchoAfterShift - 1);
  for (int i = cnt - shown; i < cnt; ++i) platform::PutCh(Shown(out_line[i]));
  bot_x = static_cast<int16_t>(shown + 1);
  platform::GotoXY(bot_x, 1);
}

int16_t HandleKeyboard() {
  const int code = platform::ReadKey();
  switch (code) {
    case 0:
      return platform::ReadKey() == platform::scan::kF2 ? 1 : 0;
    case kEsc:
      return -1;
    case kEnter:
      SendLine();
      return 0;
    case kBackspace:
      DeleteLast();
      return 0;
    default:
      AppendAndEcho(code);
      return 0;
  }
}

void ShowNotice(const std::string& text) {
  // On a row of its own, wherever the received text stopped.
  const std::string line = (screen_x > 1 ? "\r\n! " : "! ") + text + "\r\n";
  for (char c : line) HandleIncomingData(static_cast<uint8_t>(c));
  PoolWin();
  platform::GotoXY(bot_x, 1);
}

void HandleIncomingData(uint8_t c) {
  password_prompt::NoteReceived(char(c));
  user_name::NoteReceived(char(c));
  ScreenWin();
  if (c == kTab) {
    screen_x = NextTabStop(screen_x);
    platform::GotoXY(screen_x, screen_y);
  } else {
    platform::GotoXY(screen_x, screen_y);
    platform::PutCh(c);
  }
  screen_x = static_cast<int16_t>(platform::WhereX());
  screen_y = static_cast<int16_t>(platform::WhereY());
}

void ShowReceived(std::string_view bytes) {
  password_prompt::NoteReceived(bytes);
  user_name::NoteReceived(bytes);
  ScreenWin();
  platform::GotoXY(screen_x, screen_y);
  for (size_t at = 0; at < bytes.size();) {
    const size_t tab = bytes.find(char(kTab), at);
    platform::PutText(bytes.substr(at, tab - at));
    if (tab == std::string_view::npos) break;
    platform::GotoXY(NextTabStop(platform::WhereX()), platform::WhereY());
    at = tab + 1;
  }
  screen_x = static_cast<int16_t>(platform::WhereX());
  screen_y = static_cast<int16_t>(platform::WhereY());
}

void HandleIncomingBurst() {
  char bytes[kMostInABurst];
  const bool alone = platform::KeysQueued() != 0 || platform::LineNoticeWaiting();
  const int most = alone ? 1 : std::min(kMostInABurst, 1 + platform::PollsWithoutLook());
  const int taken = platform::TakeReceived(port, bytes, most);
  if (taken == 0) return;
  platform::SkipPolls(taken - 1);
  ShowReceived(std::string_view(bytes, size_t(taken)));
}
