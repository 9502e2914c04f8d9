#include "tools/picpack/host_choice.h"

#include <memory>

#include "platform/headless_host.h"
#include "platform/host.h"

namespace picpack {

bool InstallPreviewHost(bool headless, int scale) {
  (void)headless;
  (void)scale;
  platform::InstallHost(std::make_unique<platform::HeadlessHost>());
  return false;
}

}  // namespace picpack
