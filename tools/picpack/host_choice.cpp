#include "tools/picpack/host_choice.h"

#include <memory>

#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"
#include "platform/sdl/sdl_host.h"

namespace picpack {

bool InstallPreviewHost(bool headless, int scale) {
  if (!headless && platform::SdlHost::DisplayAvailable()) {
    platform::InstallHost(std::make_unique<platform::SdlHost>(
        scale > 0 ? scale : platform::SdlHost::kDefaultScale, "picpack"));
    return true;
  }
  platform::InstallHost(std::make_unique<platform::HeadlessHost>());
  return false;
}

}  // namespace picpack
