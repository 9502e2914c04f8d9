// Where client mode's data files are looked for, in order, and what is said when none has them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks the order in which folders are searched for the two data files, and the message when the
// search fails. The list of folders is worked out from the program's path, so the first test needs
// no files. The others work in a scratch tree, with an empty work folder as the current one, and
// add files step by step to see which folder wins.
TEST(DataFilesTest, TheCurrentFolderThenBesideTheProgramThenTheInstalledFolder) {
  EXPECT_EQ(data_files::SearchFolders("/opt/xj/bin/xjclient"),
            (std::vector<std::string>{".", "/opt/xj/bin", "/opt/xj/share/xjclient"}));
  // A name without a slash gives no folder to start from, so only the current one is left.
  EXPECT_EQ(data_files::SearchFolders("xjclient"), (std::vector<std::string>{"."}));
}

class DataFilesFind : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current folder belongs to the whole process, so it is saved here and put back in
    // TearDown, before scratch_ is destroyed.
    here_ = fs::current_path();
    fs::create_directories(root() / "work");
    fs::current_path(root() / "work");
  }
  void TearDown() override { fs::current_path(here_); }
  fs::path root() const { return scratch_.path(); }
  static void Put(const fs::path& folder, const char* file) {
    fs::create_directories(folder);
    std::ofstream(folder / file) << "x";
  }
  std::string Program() const { return (root() / "bin" / "xjclient").string(); }

  test_support::ScratchDir scratch_{"datafiles"};
  fs::path here_;
};

TEST_F(DataFilesFind, TheFirstFolderWithBothFilesWins) {
  const fs::path share = root() / "share" / "xjclient";
  Put(share, data_files::kPieceFile);
  Put(share, data_files::kMarkFile);
  EXPECT_EQ(data_files::Find(Program()).folder, share.string());
  // Beside the program comes first, but only with both files.
  Put(root() / "bin", data_files::kPieceFile);
  // bin now has one file of the two and is passed over for share.
  EXPECT_EQ(data_files::Find(Program()).folder, share.string());
  Put(root() / "bin", data_files::kMarkFile);
  EXPECT_EQ(data_files::Find(Program()).folder, (root() / "bin").string());
  Put(".", data_files::kPieceFile);
  Put(".", data_files::kMarkFile);
  // All three folders are complete now, so order alone decides.
  const data_files::Search found = data_files::Find(Program());
  EXPECT_EQ(found.folder, ".");
  EXPECT_EQ(found.message, "");
}

TEST_F(DataFilesFind, NoneHasThemSaysWhichFileAndWhere) {
  const std::string where = "(looked in ., " + (root() / "bin").string() + ", " +
                            (root() / "share" / "xjclient").string() + ")";
  EXPECT_EQ(data_files::Find(Program()).message, "cannot find tradchar.dat " + where);
  // A folder of that name is no file.
  fs::create_directories(root() / "bin" / data_files::kMarkFile);
  // With the piece file in bin, the message turns to the other one, which exists only as a folder.
  Put(root() / "bin", data_files::kPieceFile);
  const data_files::Search found = data_files::Find(Program());
  EXPECT_EQ(found.folder, "");
  EXPECT_EQ(found.message, "cannot find box.dat " + where);
}

}  // namespace
