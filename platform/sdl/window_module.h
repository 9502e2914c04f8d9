// The window host as a module of its own, xjclient-window.so: the programs load it, and with it
// SDL2 and all that SDL2 brings (X11, Wayland, the sound servers), only when they open a window,
// so that a headless or terminal-only run maps none of it. These are its entry points, found by
// name (platform/program/modules.h says where the file is looked for).
#pragma once

namespace platform {

class Host;

inline constexpr char kWindowModuleFile[] = "xjclient-window.so";

// Whether a window can be opened here (SdlHost::DisplayAvailable).
using WindowAvailableEntry = bool();
inline constexpr char kWindowAvailableEntry[] = "xj_window_display_available";
// A new window host, owned by the caller, at `scale` (0: the window's default) titled `name`.
using WindowHostEntry = Host*(int scale, const char* name);
inline constexpr char kWindowHostEntry[] = "xj_window_make_host";

}  // namespace platform
