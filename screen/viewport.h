// The painter's viewport kept in one place: a saver that draws on the whole screen (or a given
// window) while it lives and gives the viewport and the position back as they were, and the plain
// switch to the whole screen for drawing that leaves it so on purpose.
#pragma once

#include "platform/graphics/graphics.h"
#include "screen/layout.h"

namespace screen {

// Draws on the whole screen, clipped to it, from here on.
inline void UseWholeScreen() {
  platform::SetViewPort(0, 0, maxx, maxy, true);
}

// Holds the viewport and the position as they are, switches to a window, and puts both back when
// it goes out of scope, so that a drawing function leaves its caller's window as it found it.
class ViewportSaver {
 public:
  ViewportSaver() : saved_(platform::GetViewPort()), x_(platform::GetX()), y_(platform::GetY()) {
    UseWholeScreen();
  }
  ViewportSaver(int left, int top, int right, int bottom, bool clip) : ViewportSaver() {
    platform::SetViewPort(left, top, right, bottom, clip);
  }
  ~ViewportSaver() {
    platform::SetViewPort(saved_.left, saved_.top, saved_.right, saved_.bottom, saved_.clip);
    platform::MoveTo(x_, y_);
  }
  ViewportSaver(const ViewportSaver&) = delete;
  ViewportSaver& operator=(const ViewportSaver&) = delete;

 private:
  platform::ViewPort saved_;
  int x_, y_;
};

}  // namespace screen
