// scripts/screenshots run against this build into a folder of its own: each picture is made, a PNG
// of the mode's size, and shows what it is for. The engine's moves vary, so the checks are about
// what every run has in common, never about the committed pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/headless/png_writer.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

uint32_t Pixel(const platform::Frame& frame, int x, int y) {
  return frame.rgb[size_t(y) * size_t(frame.width_px) + size_t(x)];
}

// Pixels of the rectangle (corners included) that are not `colour`.
int OtherThan(const platform::Frame& frame, uint32_t colour, int left, int top, int right,
              int bottom) {
  int count = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) count += Pixel(frame, x, y) != colour;
  return count;
}

// Pixels of the rectangle that differ between two pictures of the same size.
int Differing(const platform::Frame& a, const platform::Frame& b, int left, int top, int right,
              int bottom) {
  int count = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) count += Pixel(a, x, y) != Pixel(b, x, y);
  return count;
}

class Screenshots : public ::testing::Test {
 protected:
  // Runs the script with the build folder `build` and `args`; its status, standard error in err_.
  int Run(const std::string& build, const std::string& args) {
    const std::string command =
        "XJ_BUILD_DIR='" + build + "' '" XJ_SOURCE_DIR "/scripts/screenshots' " + args + " >'" +
        (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    err_ = ReadFile(dir_ / "stderr");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  test_support::ScratchDir scratch_{"xjscreenshots"};
  const fs::path& dir_ = scratch_.path();
  std::string err_;
};

TEST_F(Screenshots, MakesEachPictureShowingItsMode) {
  const fs::path out = dir_ / "pictures";
  ASSERT_EQ(Run(fs::path(XJ_BIN_DIR).parent_path().string(), "'" + out.string() + "'"), 0) << err_;

  const auto terminal = platform::ReadPng((out / "terminal.png").string());
  const auto game = platform::ReadPng((out / "game.png").string());
  const auto look = platform::ReadPng((out / "look.png").string());
  const auto review = platform::ReadPng((out / "review.png").string());
  ASSERT_TRUE(terminal && game && look && review) << "a picture is missing or not a PNG";
  // Text mode's 25 rows of 16 pixels; graphics mode's 640x480.
  EXPECT_EQ(terminal->width_px, 640);
  EXPECT_EQ(terminal->height_px, 400);
  for (const auto* frame : {&*game, &*look, &*review}) {
    ASSERT_EQ(frame->width_px, 640);
    ASSERT_EQ(frame->height_px, 480);
  }

  // The server's help fills the terminal: text on nearly every row below the top line.
  const uint32_t background = Pixel(*terminal, 639, 200);
  int rows_with_text = 0;
  for (int row = 1; row < 24; ++row)
    rows_with_text += OtherThan(*terminal, background, 0, row * 16, 639, row * 16 + 15) > 0;
  EXPECT_GE(rows_with_text, 20);

  // The river between the A and B files is empty board in every game; the strip left of the A
  // file holds the row labels when coordinates are on, and nothing else.
  const uint32_t board = Pixel(*game, 50, 230);
  EXPECT_NE(board, Pixel(*game, 620, 200)) << "no board beside the server pane";
  EXPECT_EQ(OtherThan(*game, board, 0, 40, 9, 420), 0) << "coordinates in the game picture";
  EXPECT_GT(OtherThan(*look, board, 0, 40, 9, 420), 50) << "no coordinates in look mode";
  // Red's last move put the left rook on A1, out of black's reach so soon.
  EXPECT_GT(OtherThan(*game, board, 15, 355, 45, 385), 200) << "no piece on A1";

  // Review mode: its banner at the top of the pane, and the board two moves back.
  EXPECT_GT(Differing(*game, *review, 450, 0, 550, 14), 500) << "no review banner";
  EXPECT_GT(Differing(*game, *review, 0, 20, 380, 440), 0) << "review did not step back";
}

TEST_F(Screenshots, StopsClearlyWithoutTheProgramsOrWithBadArguments) {
  const fs::path out = dir_ / "pictures";
  EXPECT_EQ(Run((dir_ / "no-build").string(), "'" + out.string() + "'"), 1);
  EXPECT_NE(err_.find("Error: "), std::string::npos) << err_;
  EXPECT_NE(err_.find("no-build/bin/xjclient is missing"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(out));

  EXPECT_EQ(Run(fs::path(XJ_BIN_DIR).parent_path().string(), "one two"), 2);
  EXPECT_NE(err_.find("usage: scripts/screenshots [FOLDER]"), std::string::npos) << err_;
  EXPECT_EQ(Run(fs::path(XJ_BIN_DIR).parent_path().string(), "--pictures"), 2);
}

}  // namespace
