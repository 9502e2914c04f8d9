// The programs' way to the window: the window host made by its module (window_module.h), loaded
// when a program first asks for a window. Until then, and in a run that never does, no window
// library is loaded. The rest of the programs reach platform/sdl only through here.
#pragma once

#include <memory>
#include <string>

#include "platform/machine/host.h"

namespace platform {

// Whether a window can be opened here: a display server is named in the environment, the module
// loads, and SDL reaches the server. The module is loaded only when a server is named; when it
// cannot be, `why` says why (it stays empty when there is just no display).
bool WindowDisplayAvailable(std::string& why);
// The window host at `scale` (0: the window's default), titled `name`; nothing when the module
// cannot be loaded, and then `why` says why.
std::unique_ptr<Host> OpenWindowHost(int scale, const std::string& name, std::string& why);

}  // namespace platform
