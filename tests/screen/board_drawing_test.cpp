// The board drawing: points to pixels, the empty board pixel by pixel, pieces put in the OR mode,
// the coordinate labels in both orientations and their removal, and the full redraw of the left
// column.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/screen/screen_test_support.h"

namespace screen_test {
namespace {

TEST(BoardPoints, FilesAndRowsToPixels) {
  const struct {
    char file;
    int16_t x;
  } files[] = {{'A', 30}, {'B', 70}, {'E', 190}, {'H', 310}, {'I', 350}};
  for (const auto& f : files) EXPECT_EQ(xabs(f.file), f.x) << f.file;
  const struct {
    int16_t row;
    int16_t y;
  } rows[] = {{0, 410}, {1, 370}, {4, 250}, {5, 210}, {9, 50}};
  for (const auto& r : rows) EXPECT_EQ(yabs(r.row), r.y) << r.row;
}

// Whether (x, y) lies on one of the board's lines: ten rows, the inner files broken between rows 4
// and 5, the outer files whole, the two palaces' diagonals.
bool OnGrid(int x, int y) {
  const bool on_file = x >= 30 && x <= 350 && (x - 30) % 40 == 0;
  const bool on_row = y >= 50 && y <= 410 && (y - 50) % 40 == 0;
  if (on_row && x >= 30 && x <= 350) return true;
  if (on_file && y >= 50 && y <= 410) {
    if (x == 30 || x == 350) return true;
    if (y <= 210 || y >= 250) return true;
  }
  for (int top : {50, 330}) {
    const int t = y - top;
    if (t < 0 || t > 80) continue;
    if (x == 150 + t || x == 230 - t) return true;
  }
  return false;
}

Pixels EmptyBoardByRule() {
  return Drawn(SCREENC, [] {
    for (int y = 20; y <= 440; ++y) {
      for (int x = 0; x <= 380; ++x) At(x, y) = OnGrid(x, y) ? GRIDC : BOARDC;
    }
  });
}

TEST_F(ScreenTest, EmptyBoardPixelByPixel) {
  EXPECT_EQ(Diff(Drawn(SCREENC, [] { CreateBoard(); }), EmptyBoardByRule()), "");
}

// Over pieces and labels: the pieces go, the grid is whole again, the labels (which touch no line)
// stay, but for the top row of the top ones, which lies on the window's outline and is drawn over
// with it.
TEST_F(ScreenTest, EmptyBoardOverAFullOne) {
  for (int16_t bottom : {1, 0}) {
    SCOPED_TRACE(bottom);
    red_bottom = bottom;
    const Pixels redrawn = Drawn(SCREENC, [] {
      CreateBoard();
      InitPieces();
      PutCoord();
      CreateBoard();
    });
    const Pixels expected = Drawn(SCREENC, [] {
      CreateBoard();
      PutCoord();
      platform::SetColor(BOARDC);
      platform::Line(0, 20, 380, 20);
    });
    EXPECT_EQ(Diff(redrawn, expected), "");
  }
}

// The image ORed over the empty board with its corner at (px - 17, py - 16); the board and lines
// outside the disc stay as they were.
Pixels PieceByRule(int side, Token kind, char file, int16_t row) {
  const Pixels empty = EmptyBoardByRule();
  return Drawn(SCREENC, [&] {
    platform::TheDisplay().pixels = empty;
    const images::IndexPicture image = PieceImage(side, kind);
    for (int y = 0; y < image.height_px; ++y) {
      for (int x = 0; x < image.width_px; ++x) {
        At(xabs(file) - 17 + x, yabs(row) - 16 + y) |= image.At(x, y);
      }
    }
  });
}

TEST_F(ScreenTest, DrawPieceOrsTheSidesImage) {
  const struct {
    Token kind;
    COLORS color;
    int side;
    char file;
    int16_t row;
  } cases[] = {
      {KING, RED, 0, 'E', 0},           {ROOK, BLACK, 1, 'A', 9}, {PAWN, RED, 0, 'E', 5},
      {CANNON, BLACK, 1, 'H', 4},       {KNIGHT, RED, 0, 'I', 1}, {GUARD, BLACK, 1, 'D', 8},
      {MINISTER, COLORS(9), 0, 'C', 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.file) + std::to_string(c.row));
    const Pixels drawn = Drawn(SCREENC, [&] {
      CreateBoard();
      DrawPiece(c.kind, c.color, c.file, c.row);
    });
    EXPECT_EQ(Diff(drawn, PieceByRule(c.side, c.kind, c.file, c.row)), "");
  }
}

// InitPieces draws red at the bottom whatever the orientation is.
TEST_F(ScreenTest, InitPiecesIgnoresTheOrientation) {
  const Pixels upright = Drawn(SCREENC, [] {
    CreateBoard();
    InitPieces();
  });
  red_bottom = 0;
  const Pixels turned = Drawn(SCREENC, [] {
    CreateBoard();
    InitPieces();
  });
  EXPECT_EQ(Diff(turned, upright), "");
  const Pixels king_alone = PieceByRule(0, KING, 'E', 0);
  EXPECT_EQ(Diff(upright, king_alone, 173, 394, 207, 428), "");
}

struct LabelAt {
  const char* text;
  int x, y;
  int color;
};

// Each label alone in its cells: the glyph in its colour on the board.
void ExpectLabels(const Pixels& actual, const std::vector<LabelAt>& labels) {
  for (const LabelAt& l : labels) {
    const int right = l.x + 8 * int(std::string(l.text).size()) - 1;
    const Pixels expected = Drawn(BOARDC, [&] { Text(l.x, l.y, l.color, l.text); });
    EXPECT_EQ(Diff(actual, expected, l.x, l.y, right, l.y + 7), "")
        << "\"" << l.text << "\" at (" << l.x << ", " << l.y << ")";
  }
}

const std::vector<LabelAt> kUprightLabels = {
    {"A", 21, 20, BLKBGC},   {"A", 21, 432, BLKBGC},  {"I", 341, 20, BLKBGC},
    {"E", 181, 432, BLKBGC}, {"0", 1, 410, BLKBGC},   {"0", 371, 410, BLKBGC},
    {"9", 1, 50, BLKBGC},    {"5", 371, 210, BLKBGC}, {"1", 31, 20, REDFGC},
    {"9", 351, 20, REDFGC},  {"1", 351, 432, REDFGC}, {"9", 31, 432, REDFGC},
    {"5", 191, 432, REDFGC},
};
const std::vector<LabelAt> kTurnedLabels = {
    {"A", 341, 20, BLKBGC}, {"A", 341, 432, BLKBGC}, {"I", 21, 20, BLKBGC},
    {"E", 181, 20, BLKBGC}, {"0", 1, 50, BLKBGC},    {"0", 371, 50, BLKBGC},
    {"9", 1, 410, BLKBGC},  {"9", 371, 410, BLKBGC}, {"1", 31, 20, REDFGC},
    {"9", 351, 20, REDFGC}, {"1", 351, 432, REDFGC}, {"9", 31, 432, REDFGC},
};

TEST_F(ScreenTest, LabelsNameTheSquaresOfEitherOrientation) {
  const struct {
    int16_t bottom;
    const std::vector<LabelAt>* labels;
  } cases[] = {{1, &kUprightLabels}, {0, &kTurnedLabels}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bottom);
    red_bottom = c.bottom;
    const Pixels before = Drawn(SCREENC, [] {
      CreateBoard();
      InitPieces();
    });
    const Pixels labelled = Drawn(SCREENC, [&] {
      platform::TheDisplay().pixels = before;
      PutCoord();
    });
    ExpectLabels(labelled, *c.labels);
    // Nothing inside the grid changes.
    EXPECT_EQ(Diff(labelled, before, 20, 40, 360, 420), "");
    const Pixels erased = Drawn(SCREENC, [&] {
      platform::TheDisplay().pixels = labelled;
      EraseCoord();
    });
    EXPECT_EQ(Diff(erased, before), "");
  }
}

// The left column and the game information line repainted; the board upright with its labels,
// although the board was turned; the server pane and the menu untouched.
TEST_F(ScreenTest, RedrawBoardWinWithLabelsOnATurnedBoard) {
  constexpr int kOld = 11;
  CoordOn = 1;
  red_bottom = 0;
  const Pixels actual = Drawn(kOld, [] {
    platform::SetViewPort(400, 100, 500, 200, true);
    RedrawBoardWin();
  });
  EXPECT_EQ(red_bottom, 0);
  const Pixels expected = Drawn(kOld, [] {
    platform::SetFillColor(SCREENC);
    platform::Bar(0, 0, 380, 479);
    platform::Bar(381, 0, 639, 15);
    red_bottom = 1;
    CreateBoard();
    InitPieces();
    PutCoord();
    red_bottom = 0;
  });
  EXPECT_EQ(Diff(actual, expected), "");
  ExpectLabels(actual, kUprightLabels);
  EXPECT_EQ(actual[size_t(16) * 640 + 381], kOld);
  EXPECT_EQ(actual[size_t(479) * 640 + 381], kOld);
}

TEST_F(ScreenTest, RedrawBoardWinWithoutLabels) {
  constexpr int kOld = 12;
  const Pixels actual = Drawn(kOld, [] { RedrawBoardWin(); });
  const Pixels expected = Drawn(kOld, [] {
    platform::SetFillColor(SCREENC);
    platform::Bar(0, 0, 380, 479);
    platform::Bar(381, 0, 639, 15);
    CreateBoard();
    InitPieces();
  });
  EXPECT_EQ(Diff(actual, expected), "");
}

// The pieces of `board` where the orientation puts them: red's at the top when it is 0.
TEST_F(ScreenTest, DrawBoardPiecesFollowsBoardAndOrientation) {
  Board sparse;
  for (auto& row : sparse.array) std::fill(std::begin(row), std::end(row), '.');
  sparse.array[1]['D' - 'A'] = 'K';
  sparse.array[5]['E' - 'A'] = 'c';
  sparse.array[9]['I' - 'A'] = 'p';
  const struct {
    const char* what;
    int16_t bottom;
    std::vector<std::tuple<Token, COLORS, char, int16_t>> pieces;
  } cases[] = {
      {"upright", 1, {{KING, RED, 'D', 1}, {CANNON, BLACK, 'E', 5}, {PAWN, BLACK, 'I', 9}}},
      {"turned", 0, {{KING, RED, 'F', 8}, {CANNON, BLACK, 'E', 4}, {PAWN, BLACK, 'A', 0}}},
  };
  board = sparse;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    red_bottom = c.bottom;
    const Pixels actual = Drawn(SCREENC, [] {
      CreateBoard();
      DrawBoardPieces(red_bottom);
    });
    const Pixels expected = Drawn(SCREENC, [&] {
      CreateBoard();
      for (const auto& [kind, color, file, row] : c.pieces) DrawPiece(kind, color, file, row);
    });
    EXPECT_EQ(Diff(actual, expected), "");
  }

  board = BDconst;
  for (int16_t bottom : {1, 0}) {
    red_bottom = bottom;
    const Pixels actual = Drawn(SCREENC, [] {
      CreateBoard();
      DrawBoardPieces(red_bottom);
    });
    // The start position upright is InitPieces' picture; turned, red's king stands on E9.
    if (bottom) {
      EXPECT_EQ(Diff(actual, Drawn(SCREENC,
                                   [] {
                                     CreateBoard();
                                     InitPieces();
                                   })),
                "");
    } else {
      const Pixels king = PieceByRule(0, KING, 'E', 9);
      EXPECT_EQ(Diff(actual, king, 173, 34, 207, 68), "");
    }
  }
}

}  // namespace
}  // namespace screen_test
