// PNG files of composed frames: what the headless host writes for `png`, and what tests compare
// against.
#pragma once

#include <optional>
#include <string>

#include "platform/machine/display.h"

namespace platform {

// Writes `frame` as an 8-bit RGB PNG. Returns false (with errno's reason in `error`) when it
// cannot.
bool WritePng(const std::string& path, const Frame& frame, std::string* error = nullptr);
// Reads an RGB or RGBA PNG back into a frame (alpha dropped); nullopt when the file is not one.
std::optional<Frame> ReadPng(const std::string& path);

}  // namespace platform
