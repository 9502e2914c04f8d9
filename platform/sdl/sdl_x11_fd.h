// The descriptor of a window's connection to its display server, so that a wait in poll() wakes
// on window events as on the line. Kept apart because the X11 headers define names like Window,
// None and Status that clash with ordinary code.
#pragma once

struct SDL_Window;

namespace platform {

// The X11 connection's descriptor, or -1 when the window is not on X11 (callers then wait in
// short slices).
int DisplayConnectionFd(SDL_Window* window);

}  // namespace platform
