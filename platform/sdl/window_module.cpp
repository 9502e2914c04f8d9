// The window module's entry points (window_module.h): the only code of the module that the
// programs call by name.
#include "platform/sdl/window_module.h"

#include <memory>
#include <type_traits>

#include "platform/sdl/sdl_host.h"

extern "C" {

bool xj_window_display_available() {
  return platform::SdlHost::DisplayAvailable();
}

platform::Host* xj_window_make_host(int scale, const char* name) {
  // The caller owns the host from here (window_loader.cpp holds it at once).
  return std::make_unique<platform::SdlHost>(scale > 0 ? scale : platform::SdlHost::kDefaultScale,
                                             name)
      .release();
}

}  // extern "C"

// The loader finds the entry points by these names and calls them with these types.
static_assert(
    std::is_same_v<decltype(xj_window_display_available), platform::WindowAvailableEntry>);
static_assert(std::is_same_v<decltype(xj_window_make_host), platform::WindowHostEntry>);
