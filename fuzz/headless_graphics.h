// What the drawing fuzz targets share: the graphics screen opened once on the headless host.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"

namespace fuzz {

// Opens graphics on the first call; a screen that cannot be opened stops the run.
inline void EnsureHeadlessGraphics() {
  static const bool open = [] {
    platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    int driver = 0;
    int mode = 0;
    return platform::InitGraph(driver, mode) == platform::GraphError::kOk;
  }();
  if (!open) std::abort();
}

}  // namespace fuzz
