/*
 * Keeps a scrolling area in a buffer with spare rows below it, so most scrolls only advance first_
 * and fill the rows coming in. Drawing goes to that buffer through CanvasWithin, and Settle or
 * Release copies the result to the screen.
 */
#include "platform/graphics/held_scroll.h"

#include <algorithm>
#include <cstring>

namespace platform {

void HeldScroll::ScrollUp(uint8_t* screen, const raster::Rect& area, int rows, uint8_t fill) {
  const int height = area.bottom - area.top + 1;
  const size_t width = size_t(area.right - area.left + 1);
  if (!holds_) {
    holds_ = true;
    area_ = area;
    first_ = 0;
    // first_ reaches at most height, so the last row ever used is height + area.bottom.
    rows_.resize(size_t(area.bottom + 1 + height) * kRowBytes);
    for (int y = area.top; y <= area.bottom; ++y)
      std::memcpy(Row(y) + area.left, screen + size_t(y) * kRowBytes + area.left, width);
  }
  rows = std::min(rows, height);
  // Out of room below: the picture goes back to the top of the rows, once in `height` rows.
  if (first_ + rows > height) {
    // With 100 rows scrolled by 10, the eleventh scroll lands here. Rows move to lower indices in
    // ascending order, so none is overwritten before it is read; first_ must keep its old value
    // until then.
    for (int y = area.top + rows; y <= area.bottom; ++y)
      std::memcpy(rows_.data() + size_t(y - rows) * kRowBytes + area.left, Row(y) + area.left,
                  width);
    first_ = 0;
  } else {
    first_ += rows;
  }
  for (int y = area.bottom - rows + 1; y <= area.bottom; ++y)
    std::memset(Row(y) + area.left, fill, width);
  screen_behind_ = true;
}

// The canvas points into rows_ at the current first_, so get a new one after each ScrollUp.
raster::Canvas HeldScroll::CanvasWithin(const raster::Rect& clip) {
  screen_behind_ = true;
  const raster::Canvas rows =
      raster::WholeCanvas(Row(0), int(kRowBytes), area_.bottom + 1, kRowBytes);
  return raster::Clipped(rows,
                         {std::max(clip.left, area_.left), std::max(clip.top, area_.top),
                          std::min(clip.right, area_.right), std::min(clip.bottom, area_.bottom)});
}

void HeldScroll::Settle(uint8_t* screen) {
  if (!holds_ || !screen_behind_) return;
  const size_t width = size_t(area_.right - area_.left + 1);
  for (int y = area_.top; y <= area_.bottom; ++y)
    std::memcpy(screen + size_t(y) * kRowBytes + area_.left, Row(y) + area_.left, width);
  screen_behind_ = false;
}

void HeldScroll::Release(uint8_t* screen) {
  Settle(screen);
  holds_ = false;
}

}  // namespace platform
