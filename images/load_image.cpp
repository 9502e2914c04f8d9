#include "images/load_image.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/graphics.h"

namespace images {

ImageBlock piece_image[kSides][kPiecesPerSide];
ImageBlock box_image;

namespace {

constexpr const char* kBoxFile = "box.dat";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void Fail() {
  std::exit(1);
}

// The system's reason for the last failure, in the form perror gives it.
void ReportSystemError(int error) {
  std::fprintf(stderr, "Error: %s\n", std::strerror(error));
}

File OpenOrFail(const char* filename, bool name_line) {
  File file(std::fopen(filename, "rb"));
  if (!file) {
    const int error = errno;
    platform::CloseGraph();
    if (name_line) std::printf("%s :\n", filename);
    ReportSystemError(error);
    Fail();
  }
  return file;
}

ImageBlock ObtainBlock(std::size_t bytes) {
  try {
    return std::make_unique<uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    std::printf("not enough heap space\n");
    Fail();
  }
}

// A record that the file leaves incomplete must never be drawn, so a short read ends the program.
void ReadOrFail(std::FILE* file, const char* filename, ImageBlock& block, std::size_t bytes,
                int record, int records) {
  if (std::fread(block.get(), 1, bytes, file) == bytes) return;
  const bool read_error = std::ferror(file) != 0;
  const int error = errno;
  platform::CloseGraph();
  std::printf("%s :\n", filename);
  if (read_error) {
    ReportSystemError(error);
  } else {
    std::fprintf(stderr, "Error: the file ends inside image %d of %d (%zu bytes each)\n", record,
                 records, bytes);
  }
  Fail();
}

}  // namespace

void LoadImage(const char* filename) {
  {
    File pieces = OpenOrFail(filename, true);
    int record = 0;
    for (auto& side : piece_image) {
      for (ImageBlock& block : side) {
        block = ObtainBlock(kPieceRecordBytes);
        ReadOrFail(pieces.get(), filename, block, kPieceRecordBytes, ++record, kPieceRecords);
      }
    }
  }
  File box = OpenOrFail(kBoxFile, false);
  box_image = ObtainBlock(kBoxRecordBytes);
  ReadOrFail(box.get(), kBoxFile, box_image, kBoxRecordBytes, 1, 1);
}

void ReleaseImages() {
  for (auto& side : piece_image) {
    for (ImageBlock& block : side) block.reset();
  }
  box_image.reset();
}

}  // namespace images
