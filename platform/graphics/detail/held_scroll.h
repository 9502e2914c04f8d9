// The video BIOS's scroll held back: an area of the framebuffer that scrolls up is kept in a copy
// of its own, where moving the picture up moves only where it starts, and the framebuffer gets the
// area's picture when someone looks at it. A pane that scrolls for every line it prints then costs
// one copy of the area for each look (a present, a capture, a read) in place of one a line. Text
// drawn on the area waits too, in order, until it is looked at or drawn over; text that scrolls
// out of the area before then is never drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/detail/graphics_text.h"
#include "platform/graphics/graphics_raster.h"

namespace platform {

class HeldScroll {
 public:
  // Whether an area is held, and which.
  bool Holds() const { return holds_; }
  const raster::Rect& Area() const { return area_; }

  // Scrolls `area` of `screen` (the framebuffer, kGraphicsWidthPx a row) up by `rows` pixel rows,
  // all of them when `rows` is its height or more, filling what comes in with `fill`. The area
  // is held from then on; one held before must be let go of first.
  void ScrollUp(uint8_t* screen, const raster::Rect& area, int rows, uint8_t fill);
  // The held picture as a canvas in screen coordinates, confined to `clip` within the area (they
  // must meet), with the text that waits drawn on it first. What is drawn on it reaches the screen
  // when it is settled.
  raster::Canvas CanvasWithin(const raster::Rect& clip);
  // text::Draw of `text` on the held picture confined to `clip` within the area (they must
  // meet), done when the picture is next used.
  void DrawTextLater(const raster::Rect& clip, const text::Style& style, int x, int y,
                     const char* text, uint8_t color);
  uint8_t PixelAt(int x, int y) {
    DrawWaitingText();
    return Row(y)[x];
  }
  // Copies the held picture to `screen`; the area stays held.
  void Settle(uint8_t* screen);
  // Settles and holds nothing more: the screen alone has the area's picture again.
  void Release(uint8_t* screen);

 private:
  // A text to draw, with the place of the area's rows it was given for: screen row y is row
  // first + y of the copy.
  struct WaitingText {
    raster::Rect clip;
    text::Style style;
    int x, y;
    std::string text;
    uint8_t color;
    int first;
    bool gone;
  };

  uint8_t* Row(int y) { return RowAt(first_, y); }
  uint8_t* RowAt(int first, int y) {
    return rows_.data() + size_t(kSpareRows + first + y) * kRowBytes;
  }
  raster::Canvas Canvas(int first, const raster::Rect& clip);
  void DrawWaitingText();

  static constexpr size_t kRowBytes = 640;
  // Rows before the copy's first: a waiting text drawn where the copy moved its rows back up
  // lands there (out of sight) and not before the copy.
  static constexpr int kSpareRows = 480;
  // The more room, the fewer moves back up; four heights make one a hundred lines of a pane.
  static constexpr int kRoomHeights = 4;
  bool holds_ = false;
  bool screen_behind_ = false;  // drawn on or scrolled since the screen last got the picture
  raster::Rect area_{0, 0, -1, -1};
  // Room for the area's rows below `first_`, which moves down by each scroll, and kRoomHeights
  // heights of the area more: screen row y of the area is row first_ + y here.
  std::vector<uint8_t> rows_;
  int first_ = 0;
  // Those from waiting_begin_ to waiting_end_ wait, in order, but for those gone (scrolled out of
  // sight); the rest keep their strings' room for the next.
  std::vector<WaitingText> waiting_;
  size_t waiting_begin_ = 0, waiting_end_ = 0;
  static constexpr size_t kMostLetGo = 64;
};

}  // namespace platform
