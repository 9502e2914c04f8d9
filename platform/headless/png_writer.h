// PNG files of composed frames: what the headless host writes for `png`, picpack for --png, and
// what tests compare against. libpng comes with the first one written or read, in the PNG module
// (detail/png_module.h).
#pragma once

#include <optional>
#include <string>

#include "platform/machine/display.h"

namespace platform {

// Writes `frame` as an 8-bit RGB PNG. Returns false (with errno's reason, or why the PNG module
// could not be loaded, in `error`) when it cannot.
bool WritePng(const std::string& path, const Frame& frame, std::string* error = nullptr);
// Reads an RGB or RGBA PNG back into a frame (alpha dropped); nullopt when the file is not one (or
// the PNG module cannot be loaded).
std::optional<Frame> ReadPng(const std::string& path);

}  // namespace platform
