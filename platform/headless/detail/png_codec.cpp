// PNG files with libpng: the PNG module (png_module.h), loaded by a run's first picture written or
// read.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/headless/detail/png_module.h"
#include "platform/machine/display.h"

namespace platform {

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes the frame as 8-bit RGB, converting one row at a time. `error` may be null when the caller
// wants no message.
bool WriteFile(const std::string& path, const Frame& frame, std::string* error) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Covers both failed allocations, since info stays null when png is null; the destroy call
  // accepts a null png.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    if (error != nullptr) *error = "out of memory";
    return false;
  }
  // Allocated before setjmp: libpng reports errors by jumping back there, and a jump past the
  // vector's construction would skip its destructor.
  std::vector<uint8_t> row(size_t(frame.width_px) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error != nullptr) *error = "cannot write the PNG data";
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, frame.width_px, frame.height_px, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height_px; ++y) {
    const uint32_t* source = &frame.rgb[size_t(y) * frame.width_px];
    for (int x = 0; x < frame.width_px; ++x) {
      // Pixels are packed as 0xRRGGBB: 0x123456 is written as 0x12, 0x34, 0x56.
      row[x * 3] = uint8_t(source[x] >> 16);
      row[x * 3 + 1] = uint8_t(source[x] >> 8);
      row[x * 3 + 2] = uint8_t(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The file's closer drops the result of fclose, so buffered data is flushed here, where a full
  // disk can still be reported.
  if (std::fflush(file.get()) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  return true;
}

// Decodes into a buffer of its own and touches `frame` only once that has succeeded, so a failed
// read leaves the caller's picture as it was.
bool ReadFile(const std::string& path, Frame& frame) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Makes libpng convert whatever the file holds to 8-bit RGB. It must be set before
  // PNG_IMAGE_SIZE, which works out the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> data(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  frame.width_px = int(image.width);
  frame.height_px = int(image.height);
  frame.rgb.resize(size_t(image.width) * image.height);
  for (size_t i = 0; i < frame.rgb.size(); ++i) {
    frame.rgb[i] = uint32_t(data[i * 3]) << 16 | uint32_t(data[i * 3 + 1]) << 8 | data[i * 3 + 2];
  }
  return true;
}

}  // namespace

}  // namespace platform

extern "C" {

// C linkage keeps the name unmangled for lookup, but the parameters are still C++ types, so the
// module and its loader must agree on the layout of std::string and Frame.
bool xj_png_write(const std::string& path, const platform::Frame& frame, std::string* error) {
  return platform::WriteFile(path, frame, error);
}

bool xj_png_read(const std::string& path, platform::Frame& frame) {
  return platform::ReadFile(path, frame);
}

}  // extern "C"

// The loader finds the entry points by these names and calls them with these types.
static_assert(std::is_same_v<decltype(xj_png_write), platform::PngWriteEntry>);
static_assert(std::is_same_v<decltype(xj_png_read), platform::PngReadEntry>);
