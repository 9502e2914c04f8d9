// The painter's viewport kept in one place: a saver that draws on the whole screen (or a given
// window) while it lives and gives the viewport and the position back as they were, and the plain
// switch to the whole screen for drawing that leaves it so on purpose. The floors above use these
// and never the graphics library itself.
#pragma once

namespace screen {

// Draws on the whole screen, clipped to it, from here on.
void UseWholeScreen();

// Holds the viewport and the position as they are, switches to a window, and puts both back when
// it goes out of scope, so that a drawing function leaves its caller's window as it found it.
class ViewportSaver {
 public:
  ViewportSaver();
  ViewportSaver(int left, int top, int right, int bottom, bool clip);
  ~ViewportSaver();
  ViewportSaver(const ViewportSaver&) = delete;
  ViewportSaver& operator=(const ViewportSaver&) = delete;

 private:
  int left_, top_, right_, bottom_;
  bool clip_;
  int x_, y_;
};

}  // namespace screen
