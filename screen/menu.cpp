#include "screen/menu.h"

#include "platform/graphics/graphics.h"
#include "screen/colors.h"
#include "screen/layout.h"

const char* const kCoordLabel[2] = {"COORD OFF", "COORD ON"};
const char* const kBellLabel[2] = {"BELL OFF", "BELL ON"};
const char* const kTraceLabel[2] = {"TRACE OFF", "TRACE ON"};

namespace {

// The label starts this far right of and below the button's top-left corner.
constexpr int kLabelDx = 4, kLabelDy = 6;
struct Button {
  int column, row;
  const char* label;
};

constexpr Button kButtons[] = {
    {0, 0, "COORD OFF   F8"}, {1, 0, "BELL ON     F9"},  {0, 1, "SWITCH SIDE F10"},
    {1, 1, "TRACE ON    F7"}, {1, 2, "TERM MODE   ESC"},
};

constexpr int ButtonX(int column) {
  return MENUX + column * (MENUW + MENUS);
}
constexpr int ButtonY(int row) {
  return MENUY + row * (MENUH + MENUS);
}

}  // namespace

void ShowMenu() {
  platform::SetFillColor(MENUC);
  for (const Button& b : kButtons) {
    platform::Bar(ButtonX(b.column), ButtonY(b.row), ButtonX(b.column) + MENUW,
                  ButtonY(b.row) + MENUH);
  }
  platform::SetColor(TEXTC);
  for (const Button& b : kButtons) {
    platform::OutTextXY(ButtonX(b.column) + kLabelDx, ButtonY(b.row) + kLabelDy, b.label);
  }
}

void ModifyMenu(int16_t x, int16_t y, const char* string) {
  // Four cells short of the button's right end: the state word's 11 cells are cleared, the key
  // name (from the 13th cell on) stays.
  const int w = platform::TextWidth("W");
  platform::SetFillColor(MENUC);
  platform::Bar(ButtonX(x), ButtonY(y), ButtonX(x) + MENUW + 2 - 4 * w, ButtonY(y) + MENUH);
  platform::SetColor(TEXTC);
  platform::OutTextXY(ButtonX(x) + kLabelDx, ButtonY(y) + kLabelDy, string);
}
