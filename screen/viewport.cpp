/*
 * Switches drawing to the whole screen, for good or for a ViewportSaver's lifetime; nested savers
 * unwind in reverse order.
 */
#include "screen/viewport.h"

#include "platform/graphics/graphics.h"
#include "screen/layout.h"

namespace screen {

void UseWholeScreen() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
}

ViewportSaver::ViewportSaver() : x_(platform::GetX()), y_(platform::GetY()) {
  const platform::ViewPort saved = platform::GetViewPort();
  left_ = saved.left;
  top_ = saved.top;
  right_ = saved.right;
  bottom_ = saved.bottom;
  clip_ = saved.clip;
  UseWholeScreen();
}

// Delegates first, so the caller's viewport and position are stored before the window replaces
// them.
ViewportSaver::ViewportSaver(int left, int top, int right, int bottom, bool clip)
    : ViewportSaver() {
  platform::SetViewPort(left, top, right, bottom, clip);
}

ViewportSaver::~ViewportSaver() {
  platform::SetViewPort(left_, top_, right_, bottom_, clip_);
  platform::MoveTo(x_, y_);
}

}  // namespace screen
