// What only the display server itself knows of a window: the descriptor of its connection, so that
// a wait in poll() wakes on window events as on the line, and the window's real size. Kept apart
// because the X11 headers define names like Window, None and Status that clash with ordinary code.
#pragma once

struct SDL_Window;

namespace platform {

// The X11 connection's descriptor, or -1 when the window is not on X11 (callers then wait in
// short slices).
int DisplayConnectionFd(SDL_Window* window);

// The size the X11 server gives the window, in pixels: false when the window is not on X11. SDL
// takes a full-screen request as done, and its window size and surface become the screen's; without
// a window manager to carry the request out the window keeps its size, and only the top-left part
// of the surface is seen.
bool ServerWindowSize(SDL_Window* window, int& width, int& height);

}  // namespace platform
