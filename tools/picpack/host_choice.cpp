#include "tools/picpack/host_choice.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"
#include "platform/sdl/window_loader.h"

namespace picpack {

bool InstallPreviewHost(bool headless, int scale) {
  std::string why;
  if (!headless && platform::WindowDisplayAvailable(why)) {
    if (std::unique_ptr<platform::Host> window = platform::OpenWindowHost(scale, "picpack", why)) {
      platform::InstallHost(std::move(window));
      return true;
    }
  }
  // A window that should have opened and could not is said; the preview is then written only.
  if (!why.empty()) std::fprintf(stderr, "picpack: %s; no preview window\n", why.c_str());
  platform::InstallHost(std::make_unique<platform::HeadlessHost>());
  return false;
}

}  // namespace picpack
