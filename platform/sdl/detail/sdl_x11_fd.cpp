/*
 * Both functions get the window's native handles from SDL and use Xlib only when its subsystem is
 * X11; without X11 support compiled in, only the fallback returns remain.
 */
#include "platform/sdl/detail/sdl_x11_fd.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

int DisplayConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo checks this version, so it must be filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

bool ServerWindowSize(SDL_Window* window, int& width, int& height) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  XWindowAttributes attributes;
  // Zero is Xlib's failure; width and height stay untouched on every false return.
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0)
    return false;
  width = attributes.width;
  height = attributes.height;
  return true;
#else
  (void)window;
  (void)width;
  (void)height;
  return false;
#endif
}

}  // namespace platform
