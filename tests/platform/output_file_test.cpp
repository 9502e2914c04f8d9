// Files the program writes into: only a regular file is taken, a link is not followed, nothing
// blocks, and a write past the file-size limit fails instead of ending the program.
#include "platform/program/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/program/program.h"
#include "tests/support/scratch_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A missing file gives an empty string, the same as an empty one, so existence needs a check of
// its own.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class OutputFileTest : public ::testing::Test {
 protected:
  test_support::ScratchDir dir_{"xjoutput"};
};

TEST_F(OutputFileTest, OnlyARegularFileIsTakenAndNothingBlocks) {
  const fs::path target = dir_ / "kept.pgn";
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // anything below opens it.
  std::ofstream(target) << "kept";
  fs::create_symlink(target, dir_ / "link");
  // The target must not exist: an open that followed this link and created files would make it,
  // which the check on "nowhere" further down would show.
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir_ / "socket").string();
  // Strictly less, so that the zeroed array still ends in a zero after the copy; std::string::copy
  // does not add one.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    fs::path path;
    const char* why;
  } refused[] = {
      {dir_ / "link", "a symbolic link, which is not followed"},
      {dir_ / "dangling", "a symbolic link, which is not followed"},
      {dir_ / "fifo", "a FIFO, not a regular file"},
      {dir_ / "folder", "a folder, not a regular file"},
      {dir_ / "socket", "a socket, not a regular file"},
      {"/dev/null", "a device, not a regular file"},
      {dir_ / "no folder" / "x", "No such file or directory"},
  };
  for (const OutputMode mode : {OutputMode::kEmpty, OutputMode::kAppend}) {
    for (const auto& c : refused) {
      SCOPED_TRACE(c.path);
      // Fresh for each open, so a message left by the previous case cannot satisfy the comparison.
      std::string why;
      const auto start = Clock::now();
      EXPECT_FALSE(OpenOutputFile(c.path, mode, why).Valid());
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
      EXPECT_EQ(why, c.why);
    }
  }
  EXPECT_EQ(Contents(target), "kept") << "the link's target was written";
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
  // A FIFO with a reader waiting is no better: its writes would block once the reader stops.
  const int reader = ::open((dir_ / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string why;
  // With a reader present, a non-blocking open for writing succeeds instead of failing with ENXIO,
  // so this refusal has to come from looking at the file's type.
  EXPECT_FALSE(OpenOutputFile(dir_ / "fifo", OutputMode::kEmpty, why).Valid());
  EXPECT_EQ(why, "a FIFO, not a regular file");
  ::close(reader);
  ::close(socket_fd);
}

TEST_F(OutputFileTest, ARegularFileIsEmptiedOrAppendedToAndWritesBlockAsAFileDoes) {
  const fs::path path = dir_ / "games.pgn";
  std::ofstream(path) << "old\n";
  std::string why;
  {
    base::UniqueFd fd = OpenOutputFile(path, OutputMode::kAppend, why);
    ASSERT_TRUE(fd.Valid()) << why;
    // However the file was opened, the descriptor handed back must be a blocking one, and it must
    // close on exec so that a child program does not inherit it.
    EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(::write(fd.Get(), "new\n", 4), 4);
  }
  EXPECT_EQ(Contents(path), "old\nnew\n");
  {
    // Nothing is written here, so the empty contents afterwards show that the open itself
    // truncated the file.
    base::UniqueFd fd = OpenOutputFile(path, OutputMode::kEmpty, why);
    ASSERT_TRUE(fd.Valid()) << why;
  }
  EXPECT_EQ(Contents(path), "");
  {
    base::UniqueFd fd = OpenOutputFile(dir_ / "fresh.rec", OutputMode::kEmpty, why);
    ASSERT_TRUE(fd.Valid()) << why;
  }
  EXPECT_TRUE(fs::is_regular_file(dir_ / "fresh.rec"));
}

// Without QuitOnSignals a write past `ulimit -f` ends the program with SIGXFSZ; with it the write
// fails with EFBIG. Run in a child of its own, for the limit and the signal.
void WritePastTheLimit(const fs::path& path) {
  QuitOnSignals();
  // Soft and hard limit are both 1000 bytes. The first block brings the file to 600, the second
  // has room for only 400 and is cut short, and the third starts at the limit and fails.
  const rlimit limit{1000, 1000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string why;
  base::UniqueFd fd = OpenOutputFile(path, OutputMode::kEmpty, why);
  const std::string block(600, 'x');
  const bool first = ::write(fd.Get(), block.data(), block.size()) == 600;
  const ssize_t short_write = ::write(fd.Get(), block.data(), block.size());
  // No other call may come between this write and the check of errno, or errno could describe
  // something else.
  const ssize_t past = ::write(fd.Get(), block.data(), block.size());
  ::_exit(first && short_write == 400 && past < 0 && errno == EFBIG ? 0 : 1);
}

TEST_F(OutputFileTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  // A child killed by SIGXFSZ does not exit with a code, so it fails ExitedWithCode(0). The empty
  // pattern accepts any error output.
  EXPECT_EXIT(WritePastTheLimit(dir_ / "limited"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
