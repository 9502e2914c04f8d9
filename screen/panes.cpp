/*
 * Draws the text areas of the client screen. The player-line writers select the whole screen and
 * use absolute coordinates, while CommWin and ClientPoolWin make their pane the viewport and leave
 * it so. Server text passes through PrintLine, which wraps it, and DrawPaneLine, which places each
 * piece and scrolls at the bottom. The next line's number travels as argument and return value,
 * and PrintNotice keeps it in comm_y.
 */
#include "screen/panes.h"

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"
#include "mouse/mouse.h"
#include "platform/graphics/graphics.h"
#include "platform/program/fatal.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/viewport.h"

// Columns on the player lines are multiples of tw, so it has to hold the 8x8 font's width whenever
// their writers run.
int16_t tw = 8, th = 8;
int16_t comm_y = 0;

namespace {

// Seven solid blocks of the 8x8 font: drawn in SCREENC they remove a seven-cell text.
constexpr char kBlankCells[] = "\xDB\xDB\xDB\xDB\xDB\xDB\xDB";

constexpr char kNoMouse[] = "Unable to install mouse. Observing games only. \n";

// The server pane in pixels and in the video BIOS's 8x16 cells, and its last line.
constexpr int kPaneWidthPx = 255;
constexpr int kPaneLineHeightPx = 16;
constexpr int16_t kLastPaneLine = 24;
constexpr int16_t kPaneCellLeft = 48, kPaneCellTop = 1, kPaneCellRight = 79, kPaneCellBottom = 25;

[[noreturn]] void NoHeapForTitles() {
  platform::FailWithMessage("not enough heap space\n");
}

// Space and the codes 9 to 13; the PC's upper half is all printable.
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Draws one pane line and moves on to the next; on the last line the pane scrolls instead.
int16_t DrawPaneLine(const char* text, int16_t y) {
  platform::OutTextXY(0, kPaneLineHeightPx * y, text);
  if (y == kLastPaneLine) {
    scroll(kPaneCellLeft, kPaneCellTop, kPaneCellRight, kPaneCellBottom, SCREENC, 1);
    // The scroll has emptied the last line, so the next text goes there again.
    return y;
  }
  return int16_t(y + 1);
}

}  // namespace

void ClearClientScreen() {
  screen::UseWholeScreen();
  platform::SetFillColor(SCREENC);
  platform::Bar(0, 0, maxx, maxy);
}

void ShowNoMouseNotice() {
  platform::SetColor(HITEXTC);
  platform::OutTextXY(kNoMouseX, kNoMouseY, kNoMouse);
}

void CommWin() {
  platform::SetViewPort(CommX1, CommY1, CommX2, CommY2, true);
  platform::SetColor(TEXTC);
}

void GameInfoWin() {
  screen::UseWholeScreen();
  platform::SetFillColor(SCREENC);
  platform::Bar(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
  platform::SetColor(HITEXTC);
}

void ClientPoolWin() {
  platform::SetViewPort(PoolX1, PoolY1, PoolX2, PoolY2, true);
  platform::SetColor(TEXTC);
}

void ClearPool() {
  screen::UseWholeScreen();
  platform::SetFillColor(SCREENC);
  platform::Bar(PoolX1, PoolY1, PoolX2, PoolY2);
}

void WriteTime(int16_t time, int16_t y) {
  char text[16];
  // A time of 754 gives " 12:34"; an int16_t holds at most 546 minutes, so the text stays within
  // the seven blanked cells.
  std::snprintf(text, sizeof text, "%3d:%02d", time / 60, time % 60);
  screen::UseWholeScreen();
  platform::SetColor(SCREENC);
  platform::OutTextXY(0, y, kBlankCells);
  platform::SetColor(HITEXTC);
  platform::OutTextXY(0, y, text);
}

void WritePlayerInfo(int16_t rating, const char* name, int16_t y, int16_t inc) {
  char text[40];
  // Starting at cell 7 keeps clear of the time. With a one-digit `inc` the name fills cells 22 to
  // 31, short of the move at cell 36; each further digit shifts it one cell right.
  std::snprintf(text, sizeof text, "+%d     (%4d)  %-10.10s", inc, rating, name);
  screen::UseWholeScreen();
  platform::SetColor(HITEXTC);
  platform::OutTextXY(7 * tw, y, text);
}

// Erasing comes first, so passing the same y twice replaces the move in place.
void WriteEraseMove(const char* move, int16_t ywrite, int16_t yerase) {
  screen::UseWholeScreen();
  platform::SetColor(SCREENC);
  platform::OutTextXY(36 * tw, yerase, kBlankCells);
  platform::SetColor(HITEXTC);
  platform::OutTextXY(36 * tw, ywrite, move);
}

void SwitchTitle() {
  screen::UseWholeScreen();
  const int left = PlayerLineX1, right = PlayerLineX2;
  const unsigned n = platform::ImageSize(left, rty, right, rty + th - 1);
  std::vector<uint8_t> red_line, black_line;
  try {
    red_line.resize(n);
    black_line.resize(n);
  } catch (const std::bad_alloc&) {
    NoHeapForTitles();
  }
  // Both lines are read before either is written; otherwise the second read would pick up the line
  // just put there.
  platform::GetImage(left, rty, right, rty + th - 1, red_line.data());
  platform::GetImage(left, bty, right, bty + th - 1, black_line.data());
  platform::PutImage(left, rty, black_line.data(), platform::PutMode::kCopy);
  platform::PutImage(left, bty, red_line.data(), platform::PutMode::kCopy);
}

int16_t PrintLine(const char* str, int16_t y) {
  CommWin();
  platform::SetTextStyle(platform::TextFont::kStroked, 0);
  platform::SetUserCharSize(1, 1, 3, 2);
  // PrintLine borrows tw for the stroked font's width and restores it before returning. If "T"
  // were 8 pixels wide, a line would hold 255 / 8 = 31 characters.
  tw = int16_t(platform::TextWidth("T"));
  const size_t linewidth = size_t(kPaneWidthPx / tw);
  platform::SetColor(str[0] == '!' || str[0] == '#' ? HITEXTC : TEXTC);

  std::string segment;
  segment.reserve(linewidth + 1);
  std::string_view rest(str);
  while (rest.size() > linewidth) {
    // The search starts one past the last character that fits, so a word filling the line exactly
    // stays whole. The loop condition keeps that index in range.
    size_t k = linewidth;
    while (k > 0 && !IsBlank(rest[k])) --k;
    // A blank at index 0 counts as none found, which avoids an empty piece: the text is then cut
    // at the full width and no character is dropped.
    const bool found = k > 0;
    const size_t length = found ? k : linewidth;
    segment.assign(rest.substr(0, length));
    rest.remove_prefix(found ? length + 1 : length);
    y = DrawPaneLine(segment.c_str(), y);
  }
  y = DrawPaneLine(rest.data(), y);  // a tail of `str`, so still terminated

  platform::SetTextStyle(platform::TextFont::kBitmap8x8, 1);
  tw = int16_t(platform::TextWidth("T"));
  return y;
}

// The "! " prefix also makes PrintLine choose the highlight colour.
void PrintNotice(const std::string& text) {
  comm_y = PrintLine(("! " + text).c_str(), comm_y);
}

// The corners are text cells, not pixels, and the mouse is disabled while the BIOS moves the
// picture.
void scroll(int16_t left, int16_t top, int16_t right, int16_t bot, int16_t attr, int16_t lines) {
  mouse.Disable();
  platform::BiosScroll(left, top, right, bot, attr, lines);
  mouse.Enable();
  mouse.Show();
}
