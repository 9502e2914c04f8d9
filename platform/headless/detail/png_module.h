// PNG files as a module of their own, xjclient-png.so (png_codec.cpp with libpng): a program loads
// it, and libpng with it, when it first writes or reads a picture, so that a run that writes none
// maps none of it. It needs nothing of the program. Its entry points, found by name, do what
// WritePng and ReadPng (png_writer.h) say.
#pragma once

#include <string>

namespace platform {

struct Frame;

inline constexpr char kPngModuleFile[] = "xjclient-png.so";

using PngWriteEntry = bool(const std::string& path, const Frame& frame, std::string* error);
inline constexpr char kPngWriteEntry[] = "xj_png_write";
// Fills `frame`; false when the file is no PNG that can be read.
using PngReadEntry = bool(const std::string& path, Frame& frame);
inline constexpr char kPngReadEntry[] = "xj_png_read";

}  // namespace platform
