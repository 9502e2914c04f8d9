/*
 * Reaches the window host through entry points looked up by name in a module. Both public
 * functions share one lookup, which turns a failure into a null pointer and a message.
 */
#include "platform/sdl/window_loader.h"

#include <cstdlib>
#include <string>

#include "platform/program/modules.h"
#include "platform/sdl/window_module.h"

namespace platform {

namespace {

template <typename Entry>
Entry* FindEntry(const char* name, std::string& why) {
  // Collected apart from `why`, so that a successful lookup leaves the caller's text untouched.
  std::string problem;
  Entry* entry = ModuleFunction<Entry>(kWindowModuleFile, name, problem);
  if (entry == nullptr) why = "the window needs " + problem;
  return entry;
}

}  // namespace

bool WindowDisplayAvailable(std::string& why) {
  // Without a display server to reach there is no use loading anything.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr)
    return false;
  WindowAvailableEntry* available = FindEntry<WindowAvailableEntry>(kWindowAvailableEntry, why);
  return available != nullptr && available();
}

std::unique_ptr<Host> OpenWindowHost(int scale, const std::string& name, std::string& why) {
  WindowHostEntry* make = FindEntry<WindowHostEntry>(kWindowHostEntry, why);
  if (make == nullptr) return nullptr;
  // The entry point hands over a raw pointer that the caller owns, so it is wrapped at once.
  return std::unique_ptr<Host>(make(scale, name.c_str()));
}

}  // namespace platform
