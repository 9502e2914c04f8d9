/*
 * Splits the 80 by 25 text screen into three coloured windows and holds the positions where output
 * resumes in the lower two.
 */
#include "shell/terminal_screen.h"

#include "platform/console/console.h"

int16_t bot_x = 1;
int16_t screen_x = 1, screen_y = 1;

namespace {
constexpr int kBlue = 1, kRed = 4, kLightGrey = 7, kWhite = 15;
constexpr char kTopBar[] = "EXIT TO DOS: ESC         GO TO CLIENT MODE: F2";
}  // namespace

void ScreenWin() {
  platform::Window(1, 2, 80, 24);
  platform::TextBackground(kBlue);
  platform::TextColor(kLightGrey);
}

void PoolWin() {
  platform::Window(1, 25, 80, 25);
  platform::TextBackground(kRed);
  platform::TextColor(kWhite);
}

void InitFullScreen() {
  platform::Window(1, 1, 80, 1);
  platform::TextColor(kWhite);
  platform::TextBackground(kRed);
  platform::ClrScr();
  platform::CPuts(kTopBar);

  PoolWin();
  platform::ClrScr();

  // Comes last because its window and colours stay in force for the next output, such as
  // RunTerminal's welcome text.
  ScreenWin();
  platform::ClrScr();

  bot_x = 1;
  screen_x = 1;
  screen_y = 1;
}
