#include "platform/console/console.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/fonts/cp437.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"

namespace platform {

namespace {

constexpr int kBel = 7, kBs = 8, kLf = 10, kCr = 13;

// The window in screen positions and the current attribute; the cursor lives in the display, in
// screen positions, so hosts show it where the console has it.
struct ConsoleState {
  int left = 1, top = 1, right = kTextColumns, bottom = kTextRows;
  uint8_t attr = 0x07;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

// The console uses the cells alone, never the pixels.
Display& D() {
  return DisplayAsDrawn();
}

void SetCursor(int column, int row) {
  Display& d = D();
  if (d.cursor_column != column || d.cursor_row != row) {
    d.cursor_column = column;
    d.cursor_row = row;
    d.Touch();
  }
}

void BlankRow(int row, int from_column, int to_column) {
  Display& d = D();
  for (int column = from_column; column <= to_column; ++column)
    d.CellAt(column, row) = {' ', State().attr};
}

// The window's rows while PutText writes them. A scroll of the display moves every row of the
// window, and text of many lines would move them all once a line; so from the first scroll on the
// rows are worked on in a taller block, where a scroll moves only the view one row down (the rows
// are moved up together once the block is used up), and copied back once at the end.
class WindowRows {
 public:
  WindowRows(const ConsoleState& s, Display& d)
      : s_(s), d_(d), width_(size_t(s.right - s.left + 1)), height_(s.bottom - s.top + 1) {}

  Cell* At(int column, int row) {
    if (!tall_) return &d_.CellAt(column, row);
    return &Block()[size_t(base_ + row - s_.top) * width_ + size_t(column - s_.left)];
  }

  // Moves `row` one down, scrolling the window when it passes the bottom row.
  void LineDown(int& row) {
    if (row < s_.bottom) {
      ++row;
      return;
    }
    if (!tall_) {
      for (int r = 0; r < height_; ++r)
        std::memcpy(BlockRow(r), &d_.CellAt(s_.left, s_.top + r), width_ * sizeof(Cell));
      tall_ = true;
      base_ = 0;
    }
    if (base_ + height_ == kBlockRows) {
      std::memmove(BlockRow(0), BlockRow(base_ + 1), size_t(height_ - 1) * width_ * sizeof(Cell));
      base_ = 0;
    } else {
      ++base_;
    }
    std::fill_n(BlockRow(base_ + height_ - 1), width_, Cell{' ', s_.attr});
  }

  // The rows back on the display, where they scrolled in the block.
  void Finish() {
    if (!tall_) return;
    for (int r = 0; r < height_; ++r)
      std::memcpy(&d_.CellAt(s_.left, s_.top + r), BlockRow(base_ + r), width_ * sizeof(Cell));
    tall_ = false;
  }

 private:
  static constexpr int kBlockRows = 4 * kTextRows;
  static Cell* Block() {
    static std::array<Cell, size_t(kBlockRows) * kTextColumns> block;
    return block.data();
  }
  Cell* BlockRow(int r) { return Block() + size_t(r) * width_; }

  const ConsoleState& s_;
  Display& d_;
  size_t width_;
  int height_;
  bool tall_ = false;
  int base_ = 0;
};

}  // namespace

void Window(int left, int top, int right, int bottom) {
  if (left < 1 || right > kTextColumns || left > right || top < 1 || bottom > kTextRows ||
      top > bottom) {
    return;
  }
  ConsoleState& s = State();
  s.left = left;
  s.top = top;
  s.right = right;
  s.bottom = bottom;
  SetCursor(left, top);
}

void TextColor(int color) {
  State().attr = (State().attr & 0xF0) | (color & 0x0F);
}
void TextBackground(int color) {
  State().attr = (State().attr & 0x0F) | ((color & 0x07) << 4);
}

void ClrScr() {
  const ConsoleState& s = State();
  for (int row = s.top; row <= s.bottom; ++row) BlankRow(row, s.left, s.right);
  D().Touch();
  SetCursor(s.left, s.top);
}

void ClrEol() {
  BlankRow(D().cursor_row, D().cursor_column, State().right);
  D().Touch();
}

void GotoXY(int column, int row) {
  const ConsoleState& s = State();
  const int screen_column = s.left + column - 1;
  const int screen_row = s.top + row - 1;
  if (column < 1 || row < 1 || screen_column > s.right || screen_row > s.bottom) return;
  SetCursor(screen_column, screen_row);
}

int WhereX() {
  return D().cursor_column - State().left + 1;
}
int WhereY() {
  return D().cursor_row - State().top + 1;
}

void PutCh(int ch) {
  const char byte = static_cast<char>(ch);
  PutText(std::string_view(&byte, 1));
}

void CPuts(const char* text) {
  PutText(text);
}

void PutText(std::string_view text) {
  const ConsoleState& s = State();
  Display& d = D();
  WindowRows rows(s, d);
  // The cursor is inside the window: Window homes it, moves outside are refused, and output wraps
  // and scrolls within.
  int column = d.cursor_column;
  int row = d.cursor_row;
  bool drawn = false;
  for (size_t at = 0; at < text.size();) {
    // The printable bytes up to the row's end or the next control code, written in one go.
    Cell* cell = rows.At(column, row);
    const size_t end = std::min(text.size(), at + size_t(s.right - column + 1));
    const size_t from = at;
    for (; at < end; ++at) {
      const uint8_t ch = static_cast<uint8_t>(text[at]);
      if (ch == kBel || ch == kBs || ch == kLf || ch == kCr) break;
      *cell++ = {ch, s.attr};
    }
    column += int(at - from);
    drawn = drawn || at > from;
    if (column > s.right) {
      column = s.left;
      rows.LineDown(row);
      continue;
    }
    if (at == text.size()) break;
    switch (static_cast<uint8_t>(text[at++])) {
      case kBel:
        TheHost().Bell();
        continue;
      case kBs:
        if (column > s.left) --column;
        break;
      case kLf:
        rows.LineDown(row);
        break;
      case kCr:
        column = s.left;
        break;
    }
    drawn = true;
  }
  rows.Finish();
  if (drawn) d.Touch();
  SetCursor(column, row);
}

bool MoveText(int left, int top, int right, int bottom, int dest_left, int dest_top) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  auto on_screen = [](int l, int t, int r, int b) {
    return l >= 1 && t >= 1 && r <= kTextColumns && b <= kTextRows && l <= r && t <= b;
  };
  if (!on_screen(left, top, right, bottom) ||
      !on_screen(dest_left, dest_top, dest_left + width - 1, dest_top + height - 1)) {
    return false;
  }
  Display& d = D();
  std::vector<Cell> block;
  block.reserve(size_t(width) * height);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) block.push_back(d.CellAt(column, row));
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      d.CellAt(dest_left + x, dest_top + y) = block[size_t(y) * width + x];
  }
  d.Touch();
  return true;
}

void ResetConsole() {
  State() = ConsoleState{};
  Display& d = D();
  d.cells.fill(Cell{});
  d.cursor_column = 1;
  d.cursor_row = 1;
  d.Touch();
}

std::string ConsoleText() {
  std::string text;
  text.reserve(kTextRows * (kTextColumns + 1));
  const Display& d = DisplayAsDrawn();
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const Cell& cell = d.cells[row * kTextColumns + column];
      // A glyph in its own background colour shows nothing, and so the text shows a blank.
      const bool hidden = (cell.attr & 0x0F) == ((cell.attr >> 4) & 0x07);
      AppendUtf8(text, hidden ? U' ' : kCp437ToUnicode[cell.ch]);
    }
    text += '\n';
  }
  return text;
}

}  // namespace platform
