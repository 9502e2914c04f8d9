// LoadImage when no block can be had: "not enough heap space" and status 1, with graphics left
// open. The program's array allocation is replaced so that blocks of one size can be made to fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "images/image_record.h"
#include "tests/images/image_files.h"
#include "tests/images/load_child.h"

namespace {
std::size_t failing_size = 0;
}

void* operator new[](std::size_t size) {
  if (failing_size != 0 && size == failing_size) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace images::testing {
namespace {

TEST(LoadImageHeapTest, NoBlockEndsWithTheHeapMessageAndGraphicsOpen) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto piece = EncodeRecord({kPieceSidePx, kPieceSidePx, std::vector<uint8_t>(35 * 35, 13)});
  const auto box = EncodeRecord({kPieceSidePx, kBoxHeightPx, std::vector<uint8_t>(35 * 34, 10)});
  std::string pieces;
  for (int k = 0; k < kPieceRecords; ++k) pieces.append(piece.begin(), piece.end());
  WriteFile("tradchar.dat", pieces);
  WriteFile("box.dat", std::string(box.begin(), box.end()));
  for (std::size_t size : {kPieceRecordBytes, kBoxRecordBytes}) {
    SCOPED_TRACE(size);
    EXPECT_EXIT(
        {
          failing_size = size;
          LoadInGraphics("tradchar.dat");
        },
        ::testing::ExitedWithCode(1), "^$");
    EXPECT_EQ(ReadFile("stdout.txt"), "not enough heap space\n");
    EXPECT_EQ(ReadFile("graphics.txt"), "open");
  }
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace images::testing
