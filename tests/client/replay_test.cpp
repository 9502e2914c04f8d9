// A real game followed through the parser: a stored game's moves turned into the server's move
// texts, replayed after an observed game is added, and reported one move line at a time with an
// undo in the middle; the board model and the picture must end as the moves leave them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "stored_game_support.h"
#include "tests/game/tracking_test_support.h"

namespace {

using tracking_test::TrackingTest;

class ReplayTest : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    stored_game_test::StoredMoves game = stored_game_test::LongestStoredGame();
    ASSERT_FALSE(game.moves.empty());
    moves_ = std::move(game.moves);
    final_ = game.final;
    ASSERT_GT(moves_.size(), 60u);
    const Board initial = stored_game_test::BoardOf(qsrv::Position::Initial());
    ASSERT_EQ(std::memcmp(&initial, &BDconst, sizeof(Board)), 0);
    pMouseAction = MouseFollow;  // pointer tracing on, as at start
  }

  // Every node's move in order, and the board showing the last.
  void ExpectRecordHoldsTheGame() {
    std::vector<std::string> recorded;
    for (const Node* n = gamehd->next; n != nullptr; n = n->next) {
      recorded.push_back({n->x1, char('0' + n->y1), '-', n->x2, char('0' + n->y2)});
    }
    EXPECT_EQ(recorded, moves_);
    EXPECT_EQ(gameptr->next, nullptr);
    EXPECT_EQ(std::memcmp(&board, &final_, sizeof board), 0);
  }

  std::vector<std::string> moves_;
  Board final_;
};

TEST_F(ReplayTest, ObservedGameReplayed) {
  const size_t n = moves_.size();
  const std::string added = "observe: Game 12 red - black added to observation list. " +
                            std::to_string(n) + " " + moves_.back() + " 900 800 10 1650 1720";
  ASSERT_EQ(LineParse(added.c_str()), SHOW);
  for (size_t i = 0; i < n; ++i) {
    const std::string line = "(" + std::to_string(i + 1) + ") " + moves_[i];
    ASSERT_EQ(LineParse(line.c_str()), HIDE) << line;
  }
  ExpectRecordHoldsTheGame();
  EXPECT_EQ(red_to_move, n % 2 == 0 ? 1 : 0);
  EXPECT_EQ(Bells(), 0);
  ExpectBoardShows(final_, 1);
  // Turned, the same position on the mirrored points.
  RefreshBoard(0);
  ExpectBoardShows(final_, 0);
}

TEST_F(ReplayTest, MoveLinesWithAnUndoInTheMiddle) {
  ASSERT_EQ(LineParse("Game 12 red - black created. 0 - 900 900 10 1650 1720"), SHOW);
  const size_t n = moves_.size();
  const size_t undo_after = n / 2;
  int16_t clock = 900;
  auto move_line = [&](size_t number, const std::string& text) {
    --clock;
    return "Game 12 red - black " + std::to_string(number) + " " + text + " " +
           std::to_string(clock) + " " + std::to_string(clock);
  };
  for (size_t i = 0; i < n; ++i) {
    const Board prior = board;
    ASSERT_EQ(LineParse(move_line(i + 1, moves_[i]).c_str()), HIDE);
    if (i + 1 == undo_after) {
      // Taken back and made again: the record and the board step back and forwards.
      const Board after = board;
      ASSERT_EQ(LineParse(move_line(i + 2, "undo").c_str()), HIDE);
      EXPECT_EQ(std::memcmp(&board, &prior, sizeof board), 0);
      ExpectBoardShows(prior, 1);
      ASSERT_EQ(LineParse(move_line(i + 1, moves_[i]).c_str()), HIDE);
      EXPECT_EQ(std::memcmp(&board, &after, sizeof board), 0);
    }
  }
  ExpectRecordHoldsTheGame();
  // The undo line and the move made again count as two move lines more.
  EXPECT_EQ(red_to_move, n % 2 == 0 ? 1 : 0);
  EXPECT_EQ(Bells(), int(n) + 2);
  ExpectBoardShows(final_, 1);
}

}  // namespace
