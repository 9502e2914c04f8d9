// LoadImage: what it reads into piece_image and box_image, and how each failure ends the program:
// its messages, its status, and whether graphics was closed first.
#include "images/load_image.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/images/image_files.h"
#include "tests/images/load_child.h"

namespace images::testing {
namespace {

// Records of valid headers (35 x 35 pieces, 35 x 34 mark) whose other bytes differ from record to
// record and from offset to offset.
std::string PieceFile(std::size_t bytes = kPieceRecords * kPieceRecordBytes, int seed = 0) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::size_t offset = i % kPieceRecordBytes;
    data[i] = offset < 4 ? char(offset % 2 == 0 ? 34 : 0)
                         : char((i * 31 + i / kPieceRecordBytes + seed) & 0xFF);
  }
  return data;
}
std::string BoxFile(std::size_t bytes = kBoxRecordBytes) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) data[i] = char((i * 7 + 3) & 0xFF);
  data.replace(0, 4, std::string{34, 0, 33, 0});
  return data;
}

std::string Block(const ImageBlock& block, std::size_t bytes) {
  return block ? std::string(reinterpret_cast<const char*>(block.get()), bytes) : "(none)";
}

// Works in a scratch folder, since LoadImage reads "box.dat" from the current one.
class LoadImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override {
    ReleaseImages();
    std::filesystem::current_path(previous_);
  }

  static void ExpectLoaded(const std::string& pieces, const std::string& box) {
    for (int side = 0; side < kSides; ++side) {
      for (int token = 0; token < kPiecesPerSide; ++token) {
        const std::size_t offset = std::size_t(side * kPiecesPerSide + token) * kPieceRecordBytes;
        EXPECT_EQ(Block(piece_image[side][token], kPieceRecordBytes),
                  pieces.substr(offset, kPieceRecordBytes))
            << "side " << side << " token " << token;
      }
    }
    EXPECT_EQ(Block(box_image, kBoxRecordBytes), box.substr(0, kBoxRecordBytes));
  }

  TempDir dir_;
  std::filesystem::path previous_;
};

TEST_F(LoadImageTest, RecordsLandInSideAndTokenOrderAndExtraBytesAreIgnored) {
  WriteFile("pieces.dat", PieceFile());
  WriteFile("box.dat", BoxFile());
  LoadImage("pieces.dat");
  ExpectLoaded(PieceFile(), BoxFile());

  // A longer file, replaced between two loads, is seen anew and loads the same records.
  const std::string longer = PieceFile(kPieceRecords * kPieceRecordBytes + 1000, 5);
  WriteFile("pieces.dat", longer);
  WriteFile("box.dat", BoxFile(kBoxRecordBytes + 1));
  LoadImage("pieces.dat");
  ExpectLoaded(longer, BoxFile());

  ReleaseImages();
  for (const auto& side : piece_image) {
    for (const ImageBlock& block : side) EXPECT_EQ(block, nullptr);
  }
  EXPECT_EQ(box_image, nullptr);
}

struct FailureCase {
  const char* name;
  void (*prepare)();
  const char* out;  // the whole standard output
  const char* err;  // a regular expression for standard error
};

const FailureCase kFailures[] = {
    {"piece file missing", [] { WriteFile("box.dat", BoxFile()); }, "tradchar.dat :\n",
     "^Error: No such file or directory\n$"},
    {"piece file is a folder",
     [] {
       std::filesystem::create_directory("tradchar.dat");
       WriteFile("box.dat", BoxFile());
     },
     "tradchar.dat :\n", "^Error: Is a directory\n$"},
    {"piece file short",
     [] {
       WriteFile("tradchar.dat", PieceFile(5 * kPieceRecordBytes + 100));
       WriteFile("box.dat", BoxFile());
     },
     "tradchar.dat :\n", "^Error: the file ends inside image 6 of 14 \\(706 bytes each\\)\n$"},
    {"piece file one byte short",
     [] {
       WriteFile("tradchar.dat", PieceFile(kPieceRecords * kPieceRecordBytes - 1));
       WriteFile("box.dat", BoxFile());
     },
     "tradchar.dat :\n", "image 14 of 14"},
    {"piece header larger than its record",
     [] {
       std::string pieces = PieceFile();
       const std::string forty = {39, 0, 39, 0};  // 40 x 40 pixels need 806 bytes
       pieces.replace(2 * kPieceRecordBytes, 4, forty);
       WriteFile("tradchar.dat", pieces);
       WriteFile("box.dat", BoxFile());
     },
     "tradchar.dat :\n", "^Error: image 3 of 14 claims more pixels than its 706 bytes hold\n$"},
    {"box.dat missing", [] { WriteFile("tradchar.dat", PieceFile()); }, "",
     "^Error: No such file or directory\n$"},
    {"box.dat is a folder",
     [] {
       WriteFile("tradchar.dat", PieceFile());
       std::filesystem::create_directory("box.dat");
     },
     "", "^Error: Is a directory\n$"},
    {"box.dat short",
     [] {
       WriteFile("tradchar.dat", PieceFile());
       WriteFile("box.dat", BoxFile(kBoxRecordBytes - 1));
     },
     "box.dat :\n", "^Error: the file ends inside image 1 of 1 \\(686 bytes each\\)\n$"},
    {"box.dat header larger than its record",
     [] {
       WriteFile("tradchar.dat", PieceFile());
       std::string box = BoxFile();
       box[0] = 40;  // 41 pixels across need six bytes a row
       WriteFile("box.dat", box);
     },
     "box.dat :\n", "^Error: image 1 of 1 claims more pixels than its 686 bytes hold\n$"},
};

TEST_F(LoadImageTest, FailuresCloseGraphicsReportAndEndWithStatus1) {
  for (const FailureCase& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    std::filesystem::current_path(dir_.path());
    failure.prepare();
    EXPECT_EXIT(LoadInGraphics("tradchar.dat"), ::testing::ExitedWithCode(1), failure.err);
    EXPECT_EQ(ReadFile("stdout.txt"), failure.out);
    EXPECT_EQ(ReadFile("graphics.txt"), "closed");
  }
}

TEST_F(LoadImageTest, NameLineComesBeforeTheReasonWhenBothStreamsShareAFile) {
  EXPECT_EXIT(LoadInGraphics("tradchar.dat", OutputStreams::kShared), ::testing::ExitedWithCode(1),
              "^$");
  EXPECT_EQ(ReadFile("stdout.txt"), "tradchar.dat :\nError: No such file or directory\n");
}

TEST_F(LoadImageTest, WithoutThePieceFileBoxDatIsNeverOpened) {
  // Opening a FIFO that nobody writes blocks, so a look at box.dat would end the child by the
  // alarm.
  ASSERT_EQ(mkfifo("box.dat", 0600), 0);
  EXPECT_EXIT(
      {
        alarm(10);
        LoadInGraphics("tradchar.dat");
      },
      ::testing::ExitedWithCode(1), "^Error: No such file or directory\n$");
  EXPECT_EQ(ReadFile("stdout.txt"), "tradchar.dat :\n");
}

}  // namespace
}  // namespace images::testing
