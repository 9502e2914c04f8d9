#include "platform/graphics/detail/held_scroll.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

raster::Rect Meeting(const raster::Rect& a, const raster::Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

void HeldScroll::ScrollUp(uint8_t* screen, const raster::Rect& area, int rows, uint8_t fill) {
  const int height = area.bottom - area.top + 1;
  const size_t width = size_t(area.right - area.left + 1);
  if (!holds_) {
    holds_ = true;
    area_ = area;
    first_ = 0;
    // Blocks of other sizes take turns: the room only grows, so that none is cleared again.
    const size_t bytes = size_t(kSpareRows + area.bottom + 1 + kRoomHeights * height) * kRowBytes;
    if (rows_.size() < bytes) rows_.resize(bytes);
    for (int y = area.top; y <= area.bottom; ++y)
      std::memcpy(Row(y) + area.left, screen + size_t(y) * kRowBytes + area.left, width);
  }
  rows = std::min(rows, height);
  // Out of room below: the picture goes back to the top of the rows, once in kRoomHeights
  // heights of the area, and the waiting text with it.
  if (first_ + rows > kRoomHeights * height) {
    for (int y = area.top + rows; y <= area.bottom; ++y)
      std::memcpy(RowAt(0, y - rows) + area.left, Row(y) + area.left, width);
    for (size_t i = waiting_begin_; i < waiting_end_; ++i) waiting_[i].first -= first_ + rows;
    first_ = 0;
  } else {
    first_ += rows;
  }
  for (int y = area.bottom - rows + 1; y <= area.bottom; ++y)
    std::memset(Row(y) + area.left, fill, width);
  // Text that has left the area before anyone looked is never seen. What stays keeps to rows at
  // most a screen's height before the copy's first (its clip lies in the area).
  // Those in the middle are passed over when drawn; those at the front are let go of.
  for (size_t i = waiting_begin_; i < waiting_end_; ++i) {
    WaitingText& t = waiting_[i];
    t.gone = t.gone || t.first + t.clip.bottom < first_ + area_.top;
  }
  while (waiting_begin_ < waiting_end_ && waiting_[waiting_begin_].gone) ++waiting_begin_;
  if (waiting_begin_ == waiting_end_) {
    waiting_begin_ = waiting_end_ = 0;
  } else if (waiting_begin_ > kMostLetGo) {
    // The texts still waiting, few, move to the front; the room behind them is used again.
    std::move(waiting_.begin() + ptrdiff_t(waiting_begin_),
              waiting_.begin() + ptrdiff_t(waiting_end_), waiting_.begin());
    waiting_end_ -= waiting_begin_;
    waiting_begin_ = 0;
  }
  screen_behind_ = true;
}

raster::Canvas HeldScroll::Canvas(int first, const raster::Rect& clip) {
  const raster::Canvas rows =
      raster::WholeCanvas(RowAt(first, 0), int(kRowBytes), area_.bottom + 1, kRowBytes);
  return raster::Clipped(rows, Meeting(clip, area_));
}

raster::Canvas HeldScroll::CanvasWithin(const raster::Rect& clip) {
  DrawWaitingText();
  screen_behind_ = true;
  return Canvas(first_, clip);
}

void HeldScroll::DrawTextLater(const raster::Rect& clip, const text::Style& style, int x, int y,
                               const char* text, uint8_t color) {
  screen_behind_ = true;
  if (waiting_end_ == waiting_.size()) waiting_.emplace_back();
  WaitingText& t = waiting_[waiting_end_++];
  t.gone = false;
  t.clip = Meeting(clip, area_);
  t.style = style;
  t.x = x;
  t.y = y;
  t.text.assign(text);  // into room a text drawn before left
  t.color = color;
  t.first = first_;
}

void HeldScroll::DrawWaitingText() {
  for (size_t i = waiting_begin_; i < waiting_end_; ++i) {
    const WaitingText& t = waiting_[i];
    if (!t.gone) text::Draw(Canvas(t.first, t.clip), t.style, t.x, t.y, t.text.c_str(), t.color);
  }
  waiting_begin_ = waiting_end_ = 0;
}

void HeldScroll::Settle(uint8_t* screen) {
  DrawWaitingText();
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
