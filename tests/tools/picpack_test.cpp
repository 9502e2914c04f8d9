// picpack run as a program: its messages and statuses, the files it makes and refuses to make, how
// it reads the glyph source, the normalised copy and the preview.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "images/image_record.h"
#include "platform/headless/png_writer.h"
#include "platform/machine/display.h"
#include "tests/images/image_files.h"

namespace images::testing {
namespace {

namespace fs = std::filesystem;

// What one run of the program left behind. The two streams are kept apart because the tests also
// check which of them a message went to.
struct Outcome {
  // An exit status lies between 0 and 255, so -1 can't be mistaken for one.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs picpack in `dir` with `args` (no quotes in them), `env` before the command.
Outcome Picpack(const fs::path& dir, const std::vector<std::string>& args,
                const std::string& env = "") {
  // One folder serves the logs of every run and lies apart from `dir`, so the logs never show up
  // in a listing of what picpack made. Each run's redirection empties both files first.
  static TempDir logs;
  // The `cd` makes relative names in `args` resolve inside `dir`. `env` stands before `timeout`,
  // so it takes effect for picpack too, and a run that hangs is ended after 60 seconds with status
  // 124, which no test here expects.
  std::string command =
      "cd '" + dir.string() + "' && " + env + " timeout 60 '" XJ_BIN_DIR "/picpack'";
  // Each argument goes in single quotes so that an empty one, as in `--png ""`, still arrives as
  // an argument of its own. A quote inside an argument would end the quoting early.
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >'" + (logs / "out").string() + "' 2>'" + (logs / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Outcome run;
  // `std::system` returns a wait status, not the exit status, so it has to be unpacked; a shell
  // that did not exit normally gives -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(logs / "out");
  run.err = ReadFile(logs / "err");
  return run;
}

// Names only, one level deep, and folders are listed along with files.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // A directory is iterated in no specified order, so the names are sorted to be compared with
  // lists written in alphabetical order.
  std::sort(names.begin(), names.end());
  return names;
}

// A different glyph for every block, with cells on the grid's edges and corners.
std::array<Glyph, 14> Pattern() {
  std::array<Glyph, 14> glyphs{};
  for (int block = 0; block < 14; ++block) {
    for (int r = 0; r < kGlyphCells; ++r) {
      for (int c = 0; c < kGlyphCells; ++c) {
        // The diagonal moves by one cell from block to block: row 0 of block 0 sets columns 0, 5,
        // 10, 15 and 20, while row 0 of block 1 sets 4, 9, 14 and 19, plus 0 for the left edge. A
        // record built from the neighbouring block would therefore not match. The full left column
        // and bottom row are what the preview test relies on.
        glyphs[block][r][c] = (c + 2 * r + block) % 5 == 0 || c == 0 || r == kGlyphCells - 1;
      }
    }
  }
  return glyphs;
}

// The source lines of `glyphs`, unset cells written as `unset`.
std::vector<std::string> SourceLines(const std::array<Glyph, 14>& glyphs, char unset,
                                     const std::string& separator = "--") {
  std::vector<std::string> lines;
  for (const Glyph& glyph : glyphs) {
    for (const auto& row : glyph) {
      std::string line;
      for (int c = 0; c < kGlyphCells; ++c) line += row[c] ? '1' : unset;
      lines.push_back(line);
    }
    lines.push_back(separator);
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  // Every line gets its newline, the last one too.
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// googletest builds a new fixture for each test, so `dir_` is not shared between tests. `Pack`
// works in a folder of its own and can be called repeatedly without changing what `dir_` holds.
class PicpackTest : public ::testing::Test {
 protected:
  // Packs `source` in a fresh folder and returns the data file, failing on any other outcome.
  std::string Pack(const std::string& source) {
    // A folder per call keeps an earlier call's out.dat from being read as this call's result.
    TempDir dir;
    WriteFile(dir / "src.asc", source);
    const Outcome run = Picpack(dir.path(), {"--headless", "src.asc", "out.dat"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    return ReadFile(dir / "out.dat");
  }

  // Every record of `data` checked against `glyphs`.
  static void ExpectPieces(const std::string& data, const std::array<Glyph, 14>& glyphs) {
    // The size comes first because `substr` throws when it starts past the end of short data. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(data.size(), 14 * kPieceRecordBytes);
    for (int k = 0; k < 14; ++k) {
      const std::string record = data.substr(k * kPieceRecordBytes, kPieceRecordBytes);
      // `k / 7` is 0 for the first seven records and 1 for the last seven. `PieceFault` answers
      // with a text, and an empty one means the record matches.
      EXPECT_EQ(PieceFault(Bytes(record), k / 7, glyphs[k]), "") << "record " << k;
    }
  }

  TempDir dir_;
};

TEST_F(PicpackTest, FewerThanTwoArgumentsPrintTheUsageAndCreateNoFile) {
  WriteFile(dir_ / "src.asc", Join(SourceLines(Pattern(), '0')));
  // The first element spells out its type because the list's element type is deduced from it. The
  // last case shows that an option does not count as one of the two required arguments.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"src.asc"}, {"--headless", "src.asc"}}) {
    const Outcome run = Picpack(dir_.path(), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "Usage: picpack src.asc dest.dat [out.asc]\n"
              "-- The first two arguments are required. \n"
              "-- The third one is optional. \n");
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"src.asc"});
  }
}

// Both required names are present in every case, so only the option can be the reason for refusal:
// a value missing at the end, a scale that is no number, is 0 or 9 or has trailing text, an empty
// file name, and a misspelt option. Unlike missing arguments, these give status 2 and put the
// usage on stderr.
TEST_F(PicpackTest, BadOptionsGetTheUsageAndStatus2AndMakeNoFile) {
  WriteFile(dir_ / "src.asc", Join(SourceLines(Pattern(), '0')));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--headless", "src.asc", "out.dat", "--png"},
           {"--headless", "src.asc", "out.dat", "--scale"},
           {"--headless", "--scale", "abc", "src.asc", "out.dat"},
           {"--headless", "--scale", "0", "src.asc", "out.dat"},
           {"--headless", "--scale", "9", "src.asc", "out.dat"},
           {"--headless", "--scale", "2x", "src.asc", "out.dat"},
           {"--headless", "--png", "", "src.asc", "out.dat"},
           {"--headless", "--no-wiat", "src.asc", "out.dat"},
       }) {
    const Outcome run = Picpack(dir_.path(), args);
    std::string shown;
    for (const std::string& arg : args) shown += " " + arg;
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_NE(run.err.find("Usage: picpack src.asc dest.dat [out.asc]\n"), std::string::npos)
        << shown << ": " << run.err;
    EXPECT_EQ(FilesIn(dir_.path()), std::vector<std::string>{"src.asc"}) << shown;
  }
}

TEST_F(PicpackTest, HelpListsEveryOption) {
  const Outcome run = Picpack(dir_.path(), {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // `rfind` with position 0 tests for a prefix: the usage must open the help.
  EXPECT_EQ(run.out.rfind("Usage: picpack src.asc dest.dat [out.asc]\n", 0), 0u) << run.out;
  for (const char* option : {"--headless", "--no-wait", "--png FILE", "--scale N", "--help"})
    EXPECT_NE(run.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  EXPECT_TRUE(FilesIn(dir_.path()).empty());
}

TEST_F(PicpackTest, FailuresNameTheirArgumentAndLeaveTheSourceAlone) {
  const std::string source = Join(SourceLines(Pattern(), '0'));
  WriteFile(dir_ / "src.asc", source);
  // A hard link is the same file under an unrelated name, so comparing the spelling of paths would
  // not catch it; writing to alias.asc would overwrite the source.
  fs::create_hard_link(dir_ / "src.asc", dir_ / "alias.asc");
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Several cases pair a bad argument with outputs that could be made, such as copy.asc beside
  // nodir/out.dat. The listing after each run must still show only the three entries set up above.
  const std::vector<Case> cases = {
      {{"missing.asc", "out.dat", "copy.asc"}, "cannot open the ascii file to read:missing.asc \n"},
      {{"src.asc", "nodir/out.dat", "copy.asc"}, "cannot open data file to write:nodir/out.dat\n"},
      {{"src.asc", "src.asc"}, "refusing to write over the ascii file:src.asc\n"},
      {{"src.asc", "./src.asc", "copy.asc"}, "refusing to write over the ascii file:./src.asc\n"},
      {{"src.asc", "out.dat", "alias.asc"}, "refusing to write over the ascii file:alias.asc\n"},
      {{"src.asc", "out.dat", "./out.dat"}, "refusing to write over the data file:./out.dat\n"},
      // A folder opens, but is no text to read.
      {{"folder", "out.dat", "copy.asc"}, "cannot open the ascii file to read:folder \n"},
      // The preview is written last, so it is checked with the other outputs before any is made.
      {{"--headless", "--png", "alias.asc", "src.asc", "out.dat"},
       "refusing to write over the ascii file:alias.asc\n"},
      {{"--headless", "--png", "out.dat", "src.asc", "out.dat"},
       "refusing to write over the data file:out.dat\n"},
      {{"--headless", "--png", "./out.dat", "src.asc", "out.dat", "copy.asc"},
       "refusing to write over the data file:./out.dat\n"},
      {{"--headless", "--png", "copy.asc", "src.asc", "out.dat", "copy.asc"},
       "refusing to write over the copy:copy.asc\n"},
  };
  for (const Case& c : cases) {
    const Outcome run = Picpack(dir_.path(), c.args);
    EXPECT_EQ(run.status, 1) << c.out;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"alias.asc", "folder", "src.asc"}))
        << c.out;
    // The listing compares only names, so the contents are read back to show that the source was
    // not emptied or rewritten.
    EXPECT_EQ(ReadFile(dir_ / "src.asc"), source);
  }
}

TEST_F(PicpackTest, RecordsHoldTheDiscsAndTheGlyphCellsOfTheirBlocks) {
  ExpectPieces(Pack(Join(SourceLines(Pattern(), '0'))), Pattern());
}

TEST_F(PicpackTest, AnyCharacterButOneLeavesACellUnset) {
  const std::string with_zeros = Pack(Join(SourceLines(Pattern(), '0')));
  for (char unset : {'.', ' ', 'x'}) {
    // The comparison sits inside EXPECT_TRUE so that a mismatch doesn't print the binary records.
    EXPECT_TRUE(Pack(Join(SourceLines(Pattern(), unset))) == with_zeros)
        << "unset as '" << unset << "'";
  }
}

TEST_F(PicpackTest, ShortRowsAndAShortSourceLeaveTheirCellsUnset) {
  // Expected cells start as the same pattern and are then edited in step with `lines`; a change to
  // one needs the matching change to the other.
  std::array<Glyph, 14> glyphs = Pattern();
  std::vector<std::string> lines = SourceLines(glyphs, '.');
  lines[0] = "1" + std::string(23, 'x') + "1111";  // cells 25 to 28 do not exist
  lines[1] = std::string(24, '1');
  lines[2] = "1";  // after a full row: nothing of it may linger
  lines[3] = "";
  // 25 lines are block 1 with its separator, and 10 more are the first rows of block 2.
  lines.resize(25 + 10);  // the source ends after row 10 of block 2
  glyphs[0][0].reset().set(0);
  glyphs[0][1].set();
  glyphs[0][2].reset().set(0);
  glyphs[0][3].reset();
  for (int block = 1; block < 14; ++block) {
    // Block index 1 keeps rows 0 to 9, which the source still holds, and loses the rest; later
    // blocks lose all their rows.
    for (int r = block == 1 ? 10 : 0; r < kGlyphCells; ++r) glyphs[block][r].reset();
  }
  ExpectPieces(Pack(Join(lines)), glyphs);
}

TEST_F(PicpackTest, LongLinesCountTwiceAndLinesPast350AreNeverRead) {
  const std::vector<std::string> lines = SourceLines(Pattern(), '.');
  const std::string plain = Pack(Join(lines));
  std::vector<std::string> longer = lines;
  longer.push_back(std::string(24, '1'));
  longer.push_back(std::string(24, '1'));
  EXPECT_TRUE(Pack(Join(longer)) == plain);

  // A line of 100 characters is read as one of 79 and one of 21: the rest moves down a line, and
  // the source's last line becomes the 351st.
  std::vector<std::string> split = lines;
  split[0] = std::string(100, '1');
  split[349] = std::string(24, '1');
  std::vector<std::string> as_read = {std::string(24, '1'), std::string(21, '1')};
  // Two pieces of the long line and the 348 lines between the first and the last make the 350
  // lines that are read.
  as_read.insert(as_read.end(), split.begin() + 1, split.end() - 1);
  ASSERT_EQ(as_read.size(), 350u);
  const std::string from_split = Pack(Join(split));
  EXPECT_TRUE(from_split == Pack(Join(as_read)));
  // Without this, the comparison above would also pass if the split had moved nothing.
  EXPECT_TRUE(from_split != plain);
  std::vector<std::string> just_78 = lines;
  // 24 + 54 = 78 characters and the newline fill one piece of 79 exactly, so the line is not split
  // and only row 0 changes.
  just_78[0] = std::string(24, '1') + std::string(54, 'x');
  std::array<Glyph, 14> glyphs = Pattern();
  glyphs[0][0].set();
  ExpectPieces(Pack(Join(just_78)), glyphs);
}

TEST_F(PicpackTest, CrLfLinesPackLikeLfLines) {
  // Rows of 78 characters: with CR LF each is still one line, so no later row moves.
  std::vector<std::string> lines = SourceLines(Pattern(), '.');
  // Separators are padded as well. With CR LF a line takes 80 characters, so counting the CR would
  // push it past 79 and split it.
  for (std::string& line : lines) line.resize(78, 'x');
  std::string crlf;
  for (const std::string& line : lines) crlf += line + "\r\n";
  EXPECT_TRUE(Pack(crlf) == Pack(Join(lines)));
  ExpectPieces(Pack(crlf), Pattern());
}

TEST_F(PicpackTest, CopyHas350NormalisedLinesAndPacksTheSame) {
  // The separator holds ones to show that the copy writes an empty line in its place and no cells
  // from it.
  const std::vector<std::string> lines = SourceLines(Pattern(), '.', "1111 separator with cells");
  WriteFile(dir_ / "src.asc", Join(lines));
  // The fourth name is ignored: the listing below has no file called extra.
  const Outcome run =
      Picpack(dir_.path(), {"--headless", "src.asc", "out.dat", "copy.asc", "extra"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(dir_ / "copy.asc"), Join(SourceLines(Pattern(), '0', "")));
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"copy.asc", "out.dat", "src.asc"}));
  // The source was read a second time from its start for the pieces.
  ExpectPieces(ReadFile(dir_ / "out.dat"), Pattern());
  // The normalised copy is itself a valid source and gives the same bytes.
  EXPECT_TRUE(Pack(ReadFile(dir_ / "copy.asc")) == ReadFile(dir_ / "out.dat"));
}

// Only the optional copy is treated this way; a data file that can't be created ends the run with
// status 1.
TEST_F(PicpackTest, UncreatableCopyIsSkippedSilently) {
  WriteFile(dir_ / "src.asc", Join(SourceLines(Pattern(), '.')));
  const Outcome run = Picpack(dir_.path(), {"--headless", "src.asc", "out.dat", "nodir/copy.asc"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  ExpectPieces(ReadFile(dir_ / "out.dat"), Pattern());
}

TEST_F(PicpackTest, AFailedWriteToAnyOutputEndsWithItsReasonAndStatus1) {
  // /dev/full opens like any file and fails only once its bytes are written out.
  WriteFile(dir_ / "src.asc", Join(SourceLines(Pattern(), '.')));
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  // The preview case has to stay last, because the check after the loop reads the out.dat that its
  // run wrote.
  const std::vector<Case> cases = {
      {{"--headless", "src.asc", "/dev/full"},
       "cannot write data file:/dev/full (No space left on device)\n",
       ""},
      {{"--headless", "src.asc", "out.dat", "/dev/full"},
       "cannot write the copy:/dev/full (No space left on device)\n",
       ""},
      {{"--headless", "--png", "/dev/full", "src.asc", "out.dat"},
       "",
       "picpack: cannot write /dev/full: "},
  };
  for (const Case& c : cases) {
    const Outcome run = Picpack(dir_.path(), c.args);
    EXPECT_EQ(run.status, 1) << c.out << c.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    // An empty `c.err` is a prefix of anything, so the line above proves nothing for those cases;
    // this one requires stderr to be empty exactly when no message is expected there.
    EXPECT_EQ(c.err.empty(), run.err.empty()) << run.err;
  }
  // The preview is the last output: the piece file before it is whole.
  ExpectPieces(ReadFile(dir_ / "out.dat"), Pattern());
}

TEST_F(PicpackTest, WithoutADisplayItRunsToTheEndWithoutAKey) {
  WriteFile(dir_ / "src.asc", Join(SourceLines(Pattern(), '.')));
  // No `--headless` here: the two display variables are removed instead. A run that waited for a
  // key would be ended by the timeout and fail the status check.
  const Outcome run =
      Picpack(dir_.path(), {"src.asc", "out.dat"}, "env -u DISPLAY -u WAYLAND_DISPLAY");
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectPieces(ReadFile(dir_ / "out.dat"), Pattern());
}

TEST_F(PicpackTest, PreviewShowsThePiecesInThePreviewPalette) {
  WriteFile(dir_ / "src.asc", Join(SourceLines(Pattern(), '.')));
  const Outcome run =
      Picpack(dir_.path(), {"--headless", "--png", "preview.png", "src.asc", "out.dat"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::optional<platform::Frame> frame = platform::ReadPng((dir_ / "preview.png").string());
  ASSERT_TRUE(frame.has_value());
  // The size must be settled before `rgb` is used, since it indexes the pixels row by row with a
  // fixed width of 640.
  ASSERT_EQ(frame->width_px, 640);
  ASSERT_EQ(frame->height_px, 480);
  auto rgb = [&](int x, int y) { return frame->rgb[size_t(y) * 640 + x]; };
  using platform::EgaToRgb;
  EXPECT_EQ(rgb(5, 470), EgaToRgb(38)) << "background";
  for (int k = 0; k < 7; ++k) {
    // Pieces stand 40 pixels apart, from x = 80 to x = 320, with the red row's glyphs measured
    // from y = 150 and the black row's from y = 250. Cells count from 1, so cell (1, 24) of the
    // first red piece is pixel (81, 174).
    const int x = 80 + 40 * k;
    // Cell (1, 24) is set in every block; the disc is bare just above the glyph grid.
    EXPECT_EQ(rgb(x + 12, 150 - 4), EgaToRgb(63)) << "red disc " << k;
    EXPECT_EQ(rgb(x + 1, 150 + 24), EgaToRgb(36)) << "red glyph " << k;
    EXPECT_EQ(rgb(x + 12, 250 - 4), EgaToRgb(0)) << "black disc " << k;
    EXPECT_EQ(rgb(x + 1, 250 + 24), EgaToRgb(63)) << "black glyph " << k;
  }
  // Counts black pixels in a strip 8 high and 26 * 8 = 208 wide, starting at (20, 10). The
  // background has another colour, so more than 100 of them show that something was drawn there,
  // though not which text.
  int prompt_pixels = 0;
  for (int y = 10; y < 18; ++y) {
    for (int x = 20; x < 20 + 26 * 8; ++x) prompt_pixels += rgb(x, y) == EgaToRgb(0);
  }
  EXPECT_GT(prompt_pixels, 100) << "the prompt, in slot 15 shown black";
}

}  // namespace
}  // namespace images::testing
