// The video BIOS's scroll held back: an area of the framebuffer that scrolls up is kept in a copy
// of its own, where moving the picture up moves only where it starts, and the framebuffer gets the
// area's picture when someone looks at it. A pane that scrolls for every line it prints then costs
// one copy of the area for each look (a present, a capture, a read) in place of one a line.
#pragma once

#include <cstdint>
#include <vector>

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
  // must meet). What is drawn on it reaches the screen when it is settled.
  raster::Canvas CanvasWithin(const raster::Rect& clip);
  uint8_t PixelAt(int x, int y) const { return Row(y)[x]; }
  // Copies the held picture to `screen`; the area stays held.
  void Settle(uint8_t* screen);
  // Settles and holds nothing more: the screen alone has the area's picture again.
  void Release(uint8_t* screen);

 private:
  uint8_t* Row(int y) { return rows_.data() + size_t(first_ + y) * kRowBytes; }
  const uint8_t* Row(int y) const { return rows_.data() + size_t(first_ + y) * kRowBytes; }

  static constexpr size_t kRowBytes = 640;
  bool holds_ = false;
  bool screen_behind_ = false;  // drawn on or scrolled since the screen last got the picture
  raster::Rect area_{0, 0, -1, -1};
  // Room for the area's rows below `first_`, which moves down by each scroll, and a screen's
  // height more: screen row y of the area is row first_ + y here.
  std::vector<uint8_t> rows_;
  int first_ = 0;
};

}  // namespace platform
