/*
 * Writes a game's number, its result, the look notice and stored players' names. WriteGameName and
 * WriteLookNotice go through GameInfoWin, which clears the line, while WriteResult only adds to it
 * and so has to follow the number.
 */
#include "screen/game_info.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/graphics/graphics.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "screen/viewport.h"

namespace {

constexpr char kLookNotice[] = "LOOK: Press <F3> to end LOOK";

}  // namespace

void WriteGameName(int64_t n) {
  GameInfoWin();
  char text[32];
  std::snprintf(text, sizeof text, "GAME %" PRId64, n);
  platform::OutTextXY(GameInfoX1, GameInfoTextY, text);
}

void WriteResult(int64_t number, const char* result) {
  char name[32];
  std::snprintf(name, sizeof name, "GAME %" PRId64 " ", number);
  // "GAME 12 " is not wide, so its result starts at cell 8; "GAME 1234 " has 10 characters against
  // 9, so its result starts at cell 10.
  const bool wide = std::strlen(name) > std::strlen("GAME 000 ");
  screen::UseWholeScreen();
  platform::SetColor(REDBGC);
  const int x = GameInfoX1 + platform::TextWidth(wide ? name : "GAME 000");
  platform::OutTextXY(x, GameInfoTextY, result);
}

void WriteLookNotice() {
  GameInfoWin();
  platform::OutTextXY(GameInfoX1, GameInfoTextY, kLookNotice);
}

void WriteLookName(const char* name, int16_t y) {
  screen::UseWholeScreen();
  platform::SetColor(HITEXTC);
  platform::OutTextXY(kLookNameCell * tw, y, name);
}
