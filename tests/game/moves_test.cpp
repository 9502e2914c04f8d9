// Moving pieces: the screen after a move forwards and back, with and without a capture, in both
// orientations, compared pixel by pixel with an empty board and the pieces the position should
// show; one board point restored to its empty drawing; the whole board redrawn turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "images/load_image.h"
#include "tracking_test_support.h"

namespace {

using tracking_test::BoxOf;
using tracking_test::Pixels;
using tracking_test::Put;
using tracking_test::Region;
using tracking_test::SquareOf;
using tracking_test::TrackingTest;

struct Follow {
  int16_t bottom;
  int16_t x, y;
};
std::vector<Follow> follows;
void RecordFollow(int16_t bottom, int16_t x, int16_t y) {
  follows.push_back({bottom, x, y});
}

class MovesTest : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    follows.clear();
    pMouseAction = RecordFollow;
  }

  // The empty board with every point's surroundings painted over in a piece colour first, lines
  // included, except the colour the restoration's fill stops at.
  static void Smudge(char x, int16_t y) {
    const tracking_test::PointBox b = BoxOf(x, y);
    platform::SetViewPort(0, 0, maxx, maxy, true);
    platform::SetFillColor(REDBGC);
    platform::Bar(b.left + 1, b.top + 1, b.right - 1, b.bottom - 1);
  }
};

TEST_F(MovesTest, RecoverBoardRestoresTheEmptyDrawingAtEveryPoint) {
  Board empty;
  std::memset(&empty, '.', sizeof empty);
  const Pixels want = ExpectedBoard(empty, 1);
  // The points with their own rules first (edges, river, palace), then all of them.
  std::vector<std::string> points = {"A0", "I9", "E1", "E8", "D0", "F9", "E4", "A4"};
  for (char x = 'A'; x <= 'I'; ++x) {
    for (char y = '0'; y <= '9'; ++y) points.push_back({x, y});
  }
  for (const std::string& p : points) {
    platform::SetViewPort(0, 0, maxx, maxy, true);
    CreateBoard();
    Smudge(p[0], int16_t(p[1] - '0'));
    RecoverBoard(p[0], int16_t(p[1] - '0'));
    EXPECT_EQ(Region(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2), want) << "point " << p;
  }
}

TEST_F(MovesTest, RecoverBoardDrawsOnlyTheHalfLinesThatMeetThere) {
  // Seen on a blank screen: which of the eight directions leave grid pixels 10 pixels out.
  struct Case {
    const char* point;
    const char* directions;  // r u l d, then ur ul dl dr
  };
  const Case cases[] = {
      {"A0", "ru"},     {"I9", "ld"},     {"E1", "ruld+1234"}, {"E8", "ruld+1234"}, {"D0", "rul+1"},
      {"F9", "rld+3"},  {"E4", "rld"},    {"A4", "rud"},       {"E5", "rul"},       {"A5", "rud"},
      {"D2", "ruld+4"}, {"F7", "ruld+2"}, {"B2", "ruld"},
  };
  const std::pair<int, int> offsets[] = {{10, 0},   {0, -10},   {-10, 0},  {0, 10},
                                         {10, -10}, {-10, -10}, {-10, 10}, {10, 10}};
  const std::string names[] = {"r", "u", "l", "d", "1", "2", "3", "4"};
  for (const Case& c : cases) {
    platform::SetViewPort(0, 0, maxx, maxy, true);
    platform::SetFillColor(SCREENC);
    platform::Bar(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
    const char x = c.point[0];
    const int16_t y = int16_t(c.point[1] - '0');
    RecoverBoard(x, y);
    std::string drawn;
    for (int i = 0; i < 8; ++i) {
      if (i == 4) drawn += "+";
      if (tracking_test::At(xabs(x) + offsets[i].first, yabs(y) + offsets[i].second) == GRIDC)
        drawn += names[i];
    }
    if (drawn.back() == '+') drawn.pop_back();
    EXPECT_EQ(drawn, c.directions) << c.point;
    // The down half-line reaches the rectangle's bottom edge, one pixel further than the others.
    EXPECT_EQ(tracking_test::At(xabs(x), yabs(y) + 18),
              (std::string(c.directions).find('d') != std::string::npos) ? GRIDC : BOARDC);
  }
}

// The restoration's fill, done in a closed box, changes what the pixel-by-pixel fill would,
// whatever stands on the point (nothing, any piece of either side, a piece with the selection
// mark), with red at either side and the labels on or off; a second restoration of the same
// picture, answered from memory, too.
TEST_F(MovesTest, RestoringAPointFillsAsTheFloodFillDoesWhateverStandsThere) {
  const Token kinds[] = {KING, GUARD, MINISTER, KNIGHT, ROOK, CANNON, PAWN};
  struct Content {
    std::string name;
    Token kind;
    COLORS color;
    bool mark;
  };
  std::vector<Content> contents = {{"nothing", KING, RED, false}};
  for (const COLORS color : {RED, BLACK}) {
    for (const Token kind : kinds) contents.push_back({"a piece", kind, color, false});
  }
  contents.push_back({"a marked rook", ROOK, BLACK, true});
  ASSERT_NE(images::box_image.get(), nullptr);
  constexpr int kMargin = 3;
  for (const int16_t bottom : {int16_t(1), int16_t(0)}) {
    for (const int16_t coords : {int16_t(0), int16_t(1)}) {
      red_bottom = bottom;
      CoordOn = coords;
      platform::SetViewPort(0, 0, maxx, maxy, true);
      platform::SetFillColor(SCREENC);
      platform::Bar(BoardWinX1, BoardWinY1, BoardWinX2, BoardWinY2);
      CreateBoard();
      if (CoordOn) PutCoord();
      for (char x = 'A'; x <= 'I'; ++x) {
        for (int16_t y = 0; y <= 9; ++y) {
          // The box and a margin: the fill in a closed box can reach nothing farther.
          const tracking_test::PointBox b = BoxOf(x, y);
          const int left = b.left - kMargin, top = b.top - kMargin, right = b.right + kMargin,
                    bottom_y = b.bottom + kMargin;
          const Pixels empty = Region(left, top, right, bottom_y);
          for (const Content& c : contents) {
            SCOPED_TRACE(std::string(1, x) + char('0' + y) + " " + c.name + " " +
                         std::to_string(c.kind) + (c.color == RED ? " red" : " black") +
                         (bottom ? ", red at the bottom" : ", red at the top") +
                         (coords ? ", labels" : ""));
            Put(left, top, right, bottom_y, empty);
            if (c.name != "nothing") DrawPiece(c.kind, c.color, x, y);
            // The mark's top-left corner lies where a piece image's does.
            if (c.mark) {
              platform::PutImage(xabs(x) - RADIUS, yabs(y) - (RADIUS - 1), images::box_image.get(),
                                 platform::PutMode::kXor);
            }
            platform::SetColor(BOARDC);
            platform::Rectangle(b.left, b.top, b.right, b.bottom);
            platform::SetFillColor(BOARDC);
            const Pixels outlined = Region(left, top, right, bottom_y);
            platform::FloodFill(xabs(x), yabs(y), BOARDC);
            const Pixels want = Region(left, top, right, bottom_y);
            for (int pass = 0; pass < 2; ++pass) {
              Put(left, top, right, bottom_y, outlined);
              platform::FloodFillInBox(b.left, b.top, b.right, b.bottom, xabs(x), yabs(y), BOARDC);
              ASSERT_EQ(Region(left, top, right, bottom_y), want) << "pass " << pass;
            }
          }
          Put(left, top, right, bottom_y, empty);
        }
      }
    }
  }
  CoordOn = 0;
}

struct MoveCase {
  const char* name;
  std::vector<const char*> before;  // moves made first, not checked
  const char* move;
  char captured;
};

TEST_F(MovesTest, ForwardsAndBackInBothOrientations) {
  const MoveCase cases[] = {
      {"quiet red", {}, "H2-E2", '.'},
      {"red captures", {}, "H2-H9", 'n'},
      {"black captures", {"H2-E2"}, "B7-B0", 'N'},
      {"quiet black", {"H2-E2"}, "H9-G7", '.'},
      {"capture onto the far edge", {"H2-H9", "I9-H9"}, "B2-B9", 'n'},
  };
  for (int16_t bottom : {int16_t(1), int16_t(0)}) {
    for (const MoveCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bottom ? ", red at the bottom" : ", red at the top"));
      red_bottom = bottom;
      board = BDconst;
      CreateGameNode();
      for (const char* m : c.before) {
        AddGameNode(m);
        MovePiece(gameptr);
      }
      RefreshBoard(bottom);
      const Board before = board;
      Board after = board;
      const char mover = SquareOf(after, c.move[0], int16_t(c.move[1] - '0'));
      SquareOf(after, c.move[3], int16_t(c.move[4] - '0')) = mover;
      SquareOf(after, c.move[0], int16_t(c.move[1] - '0')) = '.';

      follows.clear();
      AddGameNode(c.move);
      EXPECT_EQ(gameptr->captured, c.captured);
      MovePiece(gameptr);
      EXPECT_EQ(std::memcmp(&board, &after, sizeof board), 0);
      ExpectBoardShows(after, bottom);
      ASSERT_EQ(follows.size(), 1u);
      EXPECT_EQ(follows[0].bottom, bottom);
      EXPECT_EQ(follows[0].x, c.move[3]);
      EXPECT_EQ(follows[0].y, c.move[4] - '0');

      BackMovePiece(gameptr);
      EXPECT_EQ(std::memcmp(&board, &before, sizeof board), 0);
      ExpectBoardShows(before, bottom);
      EXPECT_EQ(follows.size(), 1u) << "taking back calls no mouse action";
    }
  }
  red_bottom = 1;
}

TEST_F(MovesTest, TurnedBoardPutsTheMoveOnTheMirroredPoints) {
  // With red at the top H2-E2 draws the cannon at point E7 and restores point B7.
  red_bottom = 0;
  RefreshBoard(0);
  CreateGameNode();
  AddGameNode("H2-E2");
  MovePiece(gameptr);
  const tracking_test::PointBox to = BoxOf('E', 7), from = BoxOf('B', 7);
  EXPECT_EQ(xabs('E'), 190);
  EXPECT_EQ(yabs(7), 130);
  const Pixels cannon_at = Region(to.left, to.top, to.right, to.bottom);
  const Pixels restored = Region(from.left, from.top, from.right, from.bottom);
  platform::SetViewPort(0, 0, maxx, maxy, true);
  CreateBoard();
  const Pixels empty_b7 = Region(from.left, from.top, from.right, from.bottom);
  DrawPiece(CANNON, RED, 'E', 7);
  EXPECT_EQ(cannon_at, Region(to.left, to.top, to.right, to.bottom));
  EXPECT_EQ(restored, empty_b7);
  red_bottom = 1;
}

TEST_F(MovesTest, RefreshBoardTurnedDrawsTheKingsSwapped) {
  RefreshBoard(0);
  const tracking_test::PointBox top = BoxOf('E', 9), low = BoxOf('E', 0);
  const Pixels at_top = Region(top.left, top.top, top.right, top.bottom);
  const Pixels at_low = Region(low.left, low.top, low.right, low.bottom);
  platform::SetViewPort(0, 0, maxx, maxy, true);
  CreateBoard();
  DrawPiece(KING, RED, 'E', 9);
  DrawPiece(KING, BLACK, 'E', 0);
  EXPECT_EQ(at_top, Region(top.left, top.top, top.right, top.bottom));
  EXPECT_EQ(at_low, Region(low.left, low.top, low.right, low.bottom));
  // And the rest of the position turned with them.
  RefreshBoard(0);
  ExpectBoardShows(BDconst, 0);
  RefreshBoard(1);
  ExpectBoardShows(BDconst, 1);
}

TEST_F(MovesTest, NodesOffTheBoardAreNotApplied) {
  Node off;
  off.x1 = 'J';
  off.y1 = 2;
  off.x2 = 'E';
  off.y2 = 12;
  const Pixels shown = Region(0, 0, maxx, maxy);
  MovePiece(&off);
  BackMovePiece(&off);
  MovePiece(nullptr);
  EXPECT_EQ(std::memcmp(&board, &BDconst, sizeof board), 0);
  EXPECT_EQ(Region(0, 0, maxx, maxy), shown);
  EXPECT_TRUE(follows.empty());
}

}  // namespace
