// Client mode's screen: the palette after programming, the graphics object, the start screen, the
// menu, the player-line writers and the server pane's printer, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/console/keyboard.h"
#include "screen/menu.h"
#include "tests/screen/screen_test_support.h"

namespace screen_test {
namespace {

TEST_F(ScreenTest, PaletteSlotsAfterProgramming) {
  // textc holds a colour value, not a slot number: 24 is what slot 4 must contain below, and it
  // lies outside the 16 slots.
  EXPECT_EQ(textc, 24);
  // The ten settings in their slots; 6, 8, 10, 11, 12 and 15 keep the defaults.
  const std::array<uint8_t, 16> expected = {0,  38, 39, 63, 24, 1,  20, 0,
                                            56, 36, 58, 59, 60, 63, 7,  63};
  EXPECT_EQ(platform::TheDisplay().palette, expected);
}

TEST_F(ScreenTest, GraphicsObjectHoldsGraphicsOpen) {
  // The fixture has already opened graphics, and opening it twice ends the program, so it is
  // closed before a BGI is made here.
  platform::CloseGraph();
  {
    // The inner block sets the object's lifetime: the checks inside it run with graphics open, and
    // those after it see what the destructor left.
    BGI graph;
    EXPECT_EQ(graph.gdriver, platform::kVgaDriver);
    EXPECT_EQ(graph.gmode, platform::kVgaHiMode);
    EXPECT_EQ(graph.errorcode, 0);
    EXPECT_TRUE(platform::GraphicsOpen());
    EXPECT_EQ(platform::TheDisplay().mode, platform::DisplayMode::Graphics);
  }
  EXPECT_FALSE(platform::GraphicsOpen());
  EXPECT_EQ(platform::TheDisplay().mode, platform::DisplayMode::Text);
}

// Graphics already open is a failure to open: the message on standard output, a key, status 1.
TEST_F(ScreenTest, GraphicsFailureWaitsForAKeyAndEnds) {
  // The message goes to standard output, while EXPECT_EXIT matches standard error alone. The child
  // process therefore redirects stdout to this file, which the parent reads once the child has
  // ended. Status 9 tells a failed redirect from the expected status 1, and the key is pushed
  // first because the constructor waits for one.
  const std::string file = ::testing::TempDir() + "bgi_failure.txt";
  // Without this, a file left by an earlier run could satisfy the text check below.
  std::remove(file.c_str());
  EXPECT_EXIT(
      {
        if (std::freopen(file.c_str(), "w", stdout) == nullptr) std::_Exit(9);
        platform::PushKey('x');
        BGI second;
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(file);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_EQ(written.str(), std::string("Graphics error: ") +
                               platform::GraphErrorMsg(platform::GraphError::kAlreadyOpen) +
                               "\npress any key to halt:");
}

// The 32 pieces of the start position, red at the bottom: kind, side (0 red, 1 black), point.
struct Placed {
  Token kind;
  int side;
  char file;
  // Counted from red's back row, 0, to black's, 9, so a higher row is drawn nearer the top of the
  // screen.
  int row;
};
// The order doesn't matter: points are 40 pixels apart and a piece covers 35 by 35, so no two
// images overlap.
constexpr Placed kStartPieces[] = {
    {ROOK, 0, 'A', 0}, {KNIGHT, 0, 'B', 0}, {MINISTER, 0, 'C', 0}, {GUARD, 0, 'D', 0},
    {KING, 0, 'E', 0}, {GUARD, 0, 'F', 0},  {MINISTER, 0, 'G', 0}, {KNIGHT, 0, 'H', 0},
    {ROOK, 0, 'I', 0}, {CANNON, 0, 'B', 2}, {CANNON, 0, 'H', 2},   {PAWN, 0, 'A', 3},
    {PAWN, 0, 'C', 3}, {PAWN, 0, 'E', 3},   {PAWN, 0, 'G', 3},     {PAWN, 0, 'I', 3},
    {ROOK, 1, 'A', 9}, {KNIGHT, 1, 'B', 9}, {MINISTER, 1, 'C', 9}, {GUARD, 1, 'D', 9},
    {KING, 1, 'E', 9}, {GUARD, 1, 'F', 9},  {MINISTER, 1, 'G', 9}, {KNIGHT, 1, 'H', 9},
    {ROOK, 1, 'I', 9}, {CANNON, 1, 'B', 7}, {CANNON, 1, 'H', 7},   {PAWN, 1, 'A', 6},
    {PAWN, 1, 'C', 6}, {PAWN, 1, 'E', 6},   {PAWN, 1, 'G', 6},     {PAWN, 1, 'I', 6},
};

// Each piece's image ORed onto the screen with its corner 17 left of and 16 above the point.
void OrPieces() {
  for (const Placed& p : kStartPieces) {
    const images::IndexPicture image = PieceImage(p.side, p.kind);
    // The king at E0 has its point at (30 + 160, 50 + 360) = (190, 410), so its corner is at (173,
    // 394).
    const int left = 30 + 40 * (p.file - 'A') - 17, top = 50 + 40 * (9 - p.row) - 16;
    for (int y = 0; y < image.height_px; ++y) {
      // ORing mixes the image's colour index with the one already there, so the board has to be on
      // the screen before this runs.
      for (int x = 0; x < image.width_px; ++x) At(left + x, top + y) |= image.At(x, y);
    }
  }
}

struct Button {
  int left, top;
  const char* label;
};
// Two columns 126 pixels apart and three rows 20 apart. Column 0 has no button in row 2. In each
// label the key name begins at character 12, which the relabelling test relies on.
constexpr Button kStartMenu[] = {
    {384, 420, "COORD OFF   F8"}, {510, 420, "BELL ON     F9"},  {384, 440, "SWITCH SIDE F10"},
    {510, 440, "TRACE ON    F7"}, {510, 460, "TERM MODE   ESC"},
};

void StartMenu() {
  platform::SetFillColor(MENUC);
  // Bar includes both corners, so a button is 123 by 17 pixels: the last one ends at (632, 476).
  for (const Button& b : kStartMenu) platform::Bar(b.left, b.top, b.left + 122, b.top + 16);
  for (const Button& b : kStartMenu) Text(b.left + 4, b.top + 6, TEXTC, b.label);
}

TEST_F(ScreenTest, StartScreen) {
  const Pixels actual = Drawn(SCREENC, [] {
    platform::SetFillColor(SCREENC);
    platform::Bar(0, 0, maxx, maxy);
    CreateBoard();
    InitPieces();
    ShowMenu();
  });

  // These colours are written out by hand because the full comparison further down draws its board
  // with CreateBoard too, and a mistake there would appear in both pictures. Points follow x = 30
  // + 40 * file and y = 50 + 40 * (9 - row), which puts the river between y = 210 (row 5) and y =
  // 250 (row 4).
  const struct {
    const char* what;
    int x, y;
    int color;
  } points[] = {
      {"board window corner", 0, 20, BOARDC},
      {"board window corner", 380, 440, BOARDC},
      {"outside the window", 0, 19, SCREENC},
      {"outside the window", 381, 440, SCREENC},
      {"outside the window", 380, 441, SCREENC},
      {"margin", 5, 30, BOARDC},
      {"river row line", 50, 210, GRIDC},
      {"river row line", 50, 250, GRIDC},
      {"file B above the river", 70, 200, GRIDC},
      {"file B in the river", 70, 230, BOARDC},
      {"file E in the river", 190, 230, BOARDC},
      {"file H in the river", 310, 230, BOARDC},
      {"file H below the river", 310, 260, GRIDC},
      {"file A through the river", 30, 230, GRIDC},
      {"file I through the river", 350, 230, GRIDC},
      {"black palace diagonal", 170, 70, GRIDC},
      {"black palace diagonal", 210, 70, GRIDC},
      {"black palace diagonal", 210, 110, GRIDC},
      {"beside the diagonal", 171, 70, BOARDC},
      {"red palace diagonal", 170, 390, GRIDC},
      {"red palace diagonal", 210, 390, GRIDC},
      {"red palace diagonal", 170, 350, GRIDC},
      {"no diagonal outside the palace", 130, 150, BOARDC},
      {"river band", 100, 230, BOARDC},
      {"menu button", 384, 420, MENUC},
      {"menu button", 632, 476, MENUC},
      {"gap between columns", 508, 428, SCREENC},
      {"gap between rows", 450, 438, SCREENC},
      {"no button at column 0, row 2", 440, 468, SCREENC},
      {"right of the menu", 633, 430, SCREENC},
  };
  for (const auto& p : points) {
    EXPECT_EQ(actual[size_t(p.y) * 640 + p.x], p.color)
        << p.what << " (" << p.x << ", " << p.y << ")";
  }

  const Pixels empty_board = Drawn(SCREENC, [] { CreateBoard(); });
  const Pixels expected = Drawn(SCREENC, [&] {
    // Replaces the whole screen with the bare board, giving OrPieces the background it needs.
    platform::TheDisplay().pixels = empty_board;
    OrPieces();
    StartMenu();
  });
  EXPECT_EQ(Diff(actual, expected), "");
}

TEST_F(ScreenTest, RedKingAtE0CoversItsSquare) {
  const Pixels actual = Drawn(SCREENC, [] {
    CreateBoard();
    DrawPiece(KING, RED, 'E', 0);
  });
  const Pixels board_only = Drawn(SCREENC, [] { CreateBoard(); });
  // The box starts inside out, so the first differing pixel sets all four sides. If nothing
  // differs, it stays that way and the checks below fail.
  int left = 640, top = 480, right = -1, bottom = -1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (actual[size_t(y) * 640 + x] == board_only[size_t(y) * 640 + x]) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // Corner (173, 394) and 35 pixels each way: 173 + 34 = 207 and 394 + 34 = 428. The outermost
  // rows and columns of the image must change the board for this to hold.
  EXPECT_EQ(left, 173);
  EXPECT_EQ(top, 394);
  EXPECT_EQ(right, 207);
  EXPECT_EQ(bottom, 428);
}

// Relabelling clears the state word and leaves the key name where ShowMenu drew it; the start word
// again gives back ShowMenu's button.
TEST_F(ScreenTest, ModifyMenuKeepsTheKeyName) {
  const struct {
    int16_t column, row;
    // Indexed by state, 0 for off and 1 for on, so 1 - start picks the word ShowMenu did not draw.
    const char* const* words;
    int start;  // the state ShowMenu shows
    const char* key;
  } cases[] = {
      {0, 0, kCoordLabel, 0, "F8"},
      {1, 0, kBellLabel, 1, "F9"},
      {1, 1, kTraceLabel, 1, "F7"},
  };
  // Pins the words of the other state. The comparisons below take theirs from the same tables and
  // would not notice a wrong one.
  EXPECT_STREQ(kCoordLabel[1], "COORD ON");
  EXPECT_STREQ(kBellLabel[0], "BELL OFF");
  EXPECT_STREQ(kTraceLabel[0], "TRACE OFF");
  const Pixels start = Drawn(SCREENC, [] { ShowMenu(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1 - c.start]);
    const int left = 384 + 126 * c.column, top = 420 + 20 * c.row;
    const Pixels relabelled = Drawn(SCREENC, [&] {
      ShowMenu();
      ModifyMenu(c.column, c.row, c.words[1 - c.start]);
    });
    const Pixels expected = Drawn(SCREENC, [&] {
      StartMenu();
      platform::SetFillColor(MENUC);
      platform::Bar(left, top, left + 122, top + 16);
      Text(left + 4, top + 6, TEXTC, c.words[1 - c.start]);
      // The key name is character 12 of the label: 4 + 12 * 8 = 100 pixels from the button's left
      // edge.
      Text(left + 100, top + 6, TEXTC, c.key);
    });
    EXPECT_EQ(Diff(relabelled, expected), "");

    // Compared with the untouched menu, this shows that two relabellings leave no trace of the
    // longer or shorter word in between.
    const Pixels back = Drawn(SCREENC, [&] {
      ShowMenu();
      ModifyMenu(c.column, c.row, c.words[1 - c.start]);
      ModifyMenu(c.column, c.row, c.words[c.start]);
    });
    EXPECT_EQ(Diff(back, start), "");
  }
  // "F8" itself: its first column of ink is at x = 484 or right of it, never left.
  const Pixels coord_on = Drawn(SCREENC, [] {
    ShowMenu();
    ModifyMenu(0, 0, "COORD ON");
  });
  // The background is MENUC so that it matches the button's fill. The comparison starts at x =
  // 477, one pixel past the area ModifyMenu clears (384 + 92 = 476), and ends at the button's
  // right edge, 506.
  const Pixels f8_alone = Drawn(MENUC, [] { Text(484, 426, TEXTC, "F8"); });
  EXPECT_EQ(Diff(coord_on, f8_alone, 477, 420, 506, 436), "");
}

// The area relabelling clears, for every button place: from the button's corner to 4 cells short of
// its right end.
TEST_F(ScreenTest, ModifyMenuClearsTheStateCells) {
  for (int16_t row = 0; row <= 2; ++row) {
    for (int16_t column = 0; column <= 1; ++column) {
      SCOPED_TRACE(column * 10 + row);
      // An empty word draws nothing, and the TEXTC background makes the cleared area stand out.
      // Column 0, row 2 is covered as well, though ShowMenu puts no button there.
      const Pixels actual = Drawn(TEXTC, [&] { ModifyMenu(column, row, ""); });
      const Pixels expected = Drawn(TEXTC, [&] {
        platform::SetFillColor(MENUC);
        platform::Bar(384 + 126 * column, 420 + 20 * row, 476 + 126 * column, 436 + 20 * row);
      });
      EXPECT_EQ(Diff(actual, expected), "");
    }
  }
}

// The clock field: seven blocks in SCREENC over the old text, then the new one in HITEXTC.
TEST_F(ScreenTest, WriteTimeFormsMinutesAndSeconds) {
  // Division truncates toward zero, so both parts of a negative time carry the sign: -61 gives -1
  // and -1. The ends of int16_t are included; -32768 is -546 minutes and -8 seconds, which fills
  // all seven characters.
  const struct {
    int16_t time;
    const char* text;
  } cases[] = {
      {600, " 10:00"}, {59, "  0:59"},  {6000, "100:00"},  {-5, "  0:-5"},
      {0, "  0:00"},   {-61, " -1:-1"}, {32767, "546:07"}, {-32768, "-546:-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    const Pixels actual = Drawn(SCREENC, [&] {
      Text(0, 445, HITEXTC, "8888888");
      // A viewport left by an earlier operation must not shift the clock. If WriteTime drew
      // relative to this one, the text would miss (0, 445).
      platform::SetViewPort(100, 100, 200, 200, true);
      WriteTime(c.time, 445);
    });
    const Pixels expected = Drawn(SCREENC, [&] { Text(0, 445, HITEXTC, c.text); });
    EXPECT_EQ(Diff(actual, expected), "");
  }
}

TEST_F(ScreenTest, PlayerInfoAndLastMove) {
  const Pixels info = Drawn(SCREENC, [] { WritePlayerInfo(1850, "averylongname", 7, 12); });
  // The name is cut to ten characters. The increment isn't padded, so the rest of the line moves
  // left by one character when it has a single digit, as in the next check.
  EXPECT_EQ(Diff(info, Drawn(SCREENC, [] { Text(56, 7, HITEXTC, "+12     (1850)  averylongn"); })),
            "");
  const Pixels short_name = Drawn(SCREENC, [] { WritePlayerInfo(-5, "bo", 445, 0); });
  EXPECT_EQ(Diff(short_name, Drawn(SCREENC, [] { Text(56, 445, HITEXTC, "+0     (  -5)  bo"); })),
            "");

  // The last pair erases and writes the same line, which works only if the erasing comes first.
  const struct { int16_t ywrite, yerase; } moves[] = {{445, 7}, {7, 445}, {445, 445}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.ywrite * 1000 + m.yerase);
    const Pixels actual = Drawn(SCREENC, [&] {
      Text(288, 7, HITEXTC, "A0-A1");
      Text(288, 445, HITEXTC, "B0-C2");
      WriteEraseMove("H2-E2", m.ywrite, m.yerase);
    });
    const Pixels expected = Drawn(SCREENC, [&] {
      if (m.yerase != 7) Text(288, 7, HITEXTC, "A0-A1");
      if (m.yerase != 445) Text(288, 445, HITEXTC, "B0-C2");
      Text(288, m.ywrite, HITEXTC, "H2-E2");
    });
    EXPECT_EQ(Diff(actual, expected), "");
  }
}

TEST_F(ScreenTest, PanesSelectAndClear) {
  // PutPixel counts from the current viewport's corner, so the marks at (0, 0) show where each
  // pane begins: (0, 468) for the client pool and (385, 16) for the server pane.
  const Pixels actual = Drawn(11, [] {
    ClearPool();
    GameInfoWin();
    EXPECT_EQ(platform::GetColor(), HITEXTC);
    ClientPoolWin();
    EXPECT_EQ(platform::GetColor(), TEXTC);
    platform::PutPixel(0, 0, 3);
    CommWin();
    EXPECT_EQ(platform::GetColor(), TEXTC);
    platform::PutPixel(0, 0, 3);
    // The server pane's last pixel: 385 + 254 = 639 and 16 + 402 = 418.
    platform::PutPixel(254, 402, 3);
    platform::PutPixel(255, 403, 3);  // clipped
  });
  // Drawn restores the full-screen viewport, so these coordinates are absolute.
  const Pixels expected = Drawn(11, [] {
    platform::SetFillColor(SCREENC);
    platform::Bar(0, 468, 375, 479);
    platform::Bar(381, 0, 639, 15);
    platform::PutPixel(0, 468, 3);
    platform::PutPixel(385, 16, 3);
    platform::PutPixel(639, 418, 3);
  });
  EXPECT_EQ(Diff(actual, expected), "");
}

// The server pane's text style, as PrintLine sets it.
void PaneStyle(int color) {
  CommWin();
  platform::SetTextStyle(platform::TextFont::kStroked, 0);
  platform::SetUserCharSize(1, 1, 3, 2);
  // Must follow CommWin, which sets the colour to TEXTC.
  platform::SetColor(color);
}

int LineWidth() {
  PaneStyle(TEXTC);
  // A "T" is 6 pixels wide in this style, and 255 / 6 gives 42 whole characters.
  const int width = 255 / platform::TextWidth("T");
  // Puts back the viewport and font that PaneStyle changed, so that callers can measure between
  // drawing operations.
  FullScreen();
  platform::SetTextStyle(platform::TextFont::kBitmap8x8, 1);
  return width;
}

TEST_F(ScreenTest, PrintLineWrapsAndColours) {
  const int n = LineWidth();
  // The cases below are built around this width; with another one their segments would mean
  // nothing, so the test stops here.
  ASSERT_EQ(n, 42);
  const std::string word(n, 'w');
  std::string no_break = word + "x";
  // 0xA0 is negative where char is signed. Taken for a blank, it would break the line at position
  // 10 instead of at the full width.
  no_break[10] = char(0xA0);
  const struct {
    const char* what;
    std::string line;
    int16_t y;
    // The text expected on each pane line. The blank at a break belongs to neither segment: in
    // "one two " + word the last blank within the width is at position 7, leaving "one two" and
    // the 42 characters of word.
    std::vector<std::string> segments;
    int color;
  } cases[] = {
      {"exactly one line", word, 0, {word}, TEXTC},
      {"a blank at the width: an empty last segment", word + " ", 3, {word, ""}, TEXTC},
      {"a long word cut without loss", word + word + "abc", 0, {word, word, "abc"}, TEXTC},
      {"broken at the last blank", "one two " + word, 0, {"one two", word}, TEXTC},
      {"a tab breaks too", "ab\t" + word, 5, {"ab", word}, TEXTC},
      {"a line feed too", "ab\n" + word, 0, {"ab", word}, TEXTC},
      {"a vertical tab too", "ab\v" + word, 0, {"ab", word}, TEXTC},
      {"a form feed too", "ab\f" + word, 0, {"ab", word}, TEXTC},
      {"a carriage return too", "ab\r" + word, 0, {"ab", word}, TEXTC},
      {"codes from 128 are not blanks", no_break, 0, {no_break.substr(0, n), "x"}, TEXTC},
      {"position 0 is never a break", " " + word, 0, {" " + word.substr(1), "w"}, TEXTC},
      {"'#' lines in HITEXTC throughout", "# " + word, 0, {"#", word}, HITEXTC},
      {"'!' lines too", "!" + word + "!", 0, {"!" + word.substr(1), "w!"}, HITEXTC},
      {"other lines in TEXTC", " #x", 0, {" #x"}, TEXTC},
      {"an empty line takes a line", "", 2, {""}, TEXTC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int16_t next = -1;
    const Pixels actual = Drawn(SCREENC, [&] {
      next = PrintLine(c.line.c_str(), c.y);
      // PrintLine has to leave the 8x8 font selected and tw in step with it, though it draws in
      // the narrower stroked one.
      EXPECT_EQ(tw, 8);
      EXPECT_EQ(platform::TextWidth("T"), 8);
    });
    EXPECT_EQ(next, c.y + int(c.segments.size()));
    const Pixels expected = Drawn(SCREENC, [&] {
      PaneStyle(c.color);
      for (size_t i = 0; i < c.segments.size(); ++i) {
        platform::OutTextXY(0, 16 * (c.y + int(i)), c.segments[i].c_str());
      }
    });
    EXPECT_EQ(Diff(actual, expected), "");
  }
}

// Pane line 24 is only drawn on: its text is at once scrolled up to line 23.
TEST_F(ScreenTest, PrintLineScrollsFromThe25thLine) {
  const auto label = [](int i) { return "line " + std::to_string(i); };
  // The screen is cleaned once and Drawn isn't used for the printing, since each call must add to
  // what the earlier ones left.
  Clean(SCREENC);
  int16_t y = 0;
  for (int i = 0; i < 24; ++i) {
    y = PrintLine(label(i).c_str(), y);
    EXPECT_EQ(y, i + 1);
  }
  y = PrintLine(label(24).c_str(), y);
  EXPECT_EQ(y, 24);
  const Pixels after_25 = platform::TheDisplay().pixels;
  y = PrintLine((label(25) + " " + std::string(LineWidth(), 'w')).c_str(), y);
  EXPECT_EQ(y, 24);
  const Pixels after_26 = platform::TheDisplay().pixels;

  const struct {
    const Pixels* actual;
    int first;  // the line now at the top of the pane
    std::vector<std::string> tail;
  } cases[] = {
      {&after_25, 1, {}},
      {&after_26, 3, {"line 25", std::string(LineWidth(), 'w')}},
  };
  for (const auto& c : cases) {
    const Pixels expected = Drawn(SCREENC, [&] {
      PaneStyle(TEXTC);
      int line = 0;
      for (int i = c.first; i <= 24; ++i) platform::OutTextXY(0, 16 * line++, label(i).c_str());
      for (const std::string& s : c.tail) platform::OutTextXY(0, 16 * line++, s.c_str());
      EXPECT_EQ(line, 24);
    });
    EXPECT_EQ(Diff(*c.actual, expected), "") << "from line " << c.first;
  }
  for (int x = 384; x <= 639; ++x) {
    for (int row = 400; row <= 415; ++row) ASSERT_EQ(after_26[size_t(row) * 640 + x], SCREENC);
  }
}

}  // namespace
}  // namespace screen_test
