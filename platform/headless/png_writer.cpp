// PNG files through the PNG module (detail/png_module.h), which is loaded here.
#include "platform/headless/png_writer.h"

#include "platform/headless/detail/png_module.h"
#include "platform/program/modules.h"

namespace platform {

bool WritePng(const std::string& path, const Frame& frame, std::string* error) {
  std::string problem;
  PngWriteEntry* write = ModuleFunction<PngWriteEntry>(kPngModuleFile, kPngWriteEntry, problem);
  // The loader's text in problem finishes the sentence begun here; a caller that passed no error
  // pointer gets only the false.
  if (write == nullptr) {
    if (error != nullptr) *error = "PNG files need " + problem;
    return false;
  }
  return write(path, frame, error);
}

std::optional<Frame> ReadPng(const std::string& path) {
  std::string problem;
  PngReadEntry* read = ModuleFunction<PngReadEntry>(kPngModuleFile, kPngReadEntry, problem);
  Frame frame;
  // The null test comes first, so a module that failed to load is never called; both failures give
  // the same nullopt.
  if (read == nullptr || !read(path, frame)) return std::nullopt;
  return frame;
}

}  // namespace platform
