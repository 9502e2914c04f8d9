#include "images/load_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/program/program.h"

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
  platform::Exit(platform::ExitStatus::kFailure);
}

// Closes graphics, then says "<file> :" (when `name_line`) and "Error: <reason>". Standard output
// is flushed first, so the two lines keep their order in a log that receives both streams.
[[noreturn]] void FailWithReason(const char* filename, bool name_line, const std::string& reason) {
  platform::CloseGraph();
  if (name_line) std::printf("%s :\n", filename);
  std::fflush(stdout);
  std::fprintf(stderr, "Error: %s\n", reason.c_str());
  Fail();
}

// `name_line`: whether a failure of this file is reported with its name (the piece file's is).
File OpenOrFail(const char* filename, bool name_line) {
  File file(std::fopen(filename, "rb"));
  if (!file) FailWithReason(filename, name_line, std::strerror(errno));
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

// A file that opens but cannot be read (a folder, an I/O error) is unreadable, reported as one that
// cannot be opened. A record that the file leaves incomplete, or whose header asks for more pixels
// than its block holds, would make the put-image operation read past the block, so either ends the
// program too, always naming the file.
void ReadOrFail(std::FILE* file, const char* filename, bool name_line, ImageBlock& block,
                std::size_t bytes, int record, int records) {
  const std::string which = "image " + std::to_string(record) + " of " + std::to_string(records);
  if (std::fread(block.get(), 1, bytes, file) != bytes) {
    if (std::ferror(file) != 0) FailWithReason(filename, name_line, std::strerror(errno));
    FailWithReason(filename, true,
                   "the file ends inside " + which + " (" + std::to_string(bytes) + " bytes each)");
  }
  if (!RecordFits({block.get(), bytes})) {
    FailWithReason(filename, true,
                   which + " claims more pixels than its " + std::to_string(bytes) + " bytes hold");
  }
}

}  // namespace

void LoadImage(const char* filename) {
  {
    File pieces = OpenOrFail(filename, true);
    int record = 0;
    for (auto& side : piece_image) {
      for (ImageBlock& block : side) {
        block = ObtainBlock(kPieceRecordBytes);
        ReadOrFail(pieces.get(), filename, true, block, kPieceRecordBytes, ++record, kPieceRecords);
      }
    }
  }
  // The mark lies beside the piece file: in the current directory for a bare name.
  const std::string piece_path = filename;
  const size_t slash = piece_path.rfind('/');
  const std::string box_path =
      slash == std::string::npos ? kBoxFile : piece_path.substr(0, slash + 1) + kBoxFile;
  File box = OpenOrFail(box_path.c_str(), false);
  box_image = ObtainBlock(kBoxRecordBytes);
  ReadOrFail(box.get(), box_path.c_str(), false, box_image, kBoxRecordBytes, 1, 1);
}

void ReleaseImages() {
  for (auto& side : piece_image) {
    for (ImageBlock& block : side) block.reset();
  }
  box_image.reset();
}

}  // namespace images
