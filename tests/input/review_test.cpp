// Review mode's own loop on the mouse (driven by a host that feeds one pointer report a poll), look
// mode's single steps, and the end of look mode with F3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/clock.h"
#include "game/review.h"
#include "screen/game_info.h"
#include "tests/support/client_screen_fixture.h"

namespace board_test {
namespace {

using ReviewTest = ClientScreenTest;

// The banner's rectangle, and a press position for review mode (anywhere does).
constexpr int kBannerLeft = 452, kBannerTop = 2, kBannerRight = 550, kBannerBottom = 14;
constexpr int kAnyX = 500, kAnyY = 200;

bool SameBoard(const Board& a, const Board& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// What the screen and the model show at one position of the record.
struct Position {
  Board board;
  Node* node;
  Pixels board_window;
};

Position Current() {
  return {board, gameptr, Region(0, 20, 380, 440)};
}

// The banner in place: "Review Mode" in REDBGC on a REDFGC rectangle, nothing of it outside.
bool BannerShown() {
  const Pixels shown = Region(kBannerLeft - 1, kBannerTop - 1, kBannerRight + 1, kBannerBottom + 1);
  const Pixels saved = Screen();
  platform::SetViewPort(0, 0, maxx, maxy, true);
  platform::SetFillColor(REDFGC);
  platform::Bar(kBannerLeft, kBannerTop, kBannerRight, kBannerBottom);
  platform::SetColor(REDBGC);
  platform::OutTextXY(kBannerLeft + 5, 4, "Review Mode");
  const Pixels expected =
      Region(kBannerLeft - 1, kBannerTop - 1, kBannerRight + 1, kBannerBottom + 1);
  platform::TheDisplay().pixels = saved;
  return shown == expected && At(kBannerLeft - 1, 8) != REDFGC && At(kBannerRight + 1, 8) != REDFGC;
}

class ThreeMoveReviewTest : public ReviewTest {
 protected:
  void SetUp() override {
    ReviewTest::SetUp();
    if (HasFatalFailure()) return;
    CreateGameNode();
    positions_.push_back(Current());
    for (const char* move : {"H2-E2", "H9-G7", "B0-C2"}) {
      AddGameNode(move);
      MovePiece(gameptr);
      positions_.push_back(Current());
    }
  }

  // A checkpoint that compares what is shown with position `k`.
  void ExpectPosition(size_t k, const char* when) {
    host().Checkpoint([this, k, when] {
      const Position now = Current();
      EXPECT_TRUE(SameBoard(now.board, positions_[k].board)) << when;
      EXPECT_EQ(now.node, positions_[k].node) << when;
      EXPECT_TRUE(now.board_window == positions_[k].board_window) << when;
      EXPECT_TRUE(BannerShown()) << when;
      ++checkpoints_;
    });
  }
  void Right() { host().Click(kAnyX, kAnyY, RIGHTBUTTON); }
  void Left() { host().Click(kAnyX, kAnyY, LEFTBUTTON); }

  // Review mode with the presses queued; the host clicks on its own only when they did not end it.
  void Review() {
    host().Arm(kAnyX, kAnyY);
    ReviewGame();
    host().Disarm();
    EXPECT_EQ(host().extra_clicks(), 0);
  }

  std::vector<Position> positions_;
  int checkpoints_ = 0;
};

TEST_F(ThreeMoveReviewTest, StepsBackToTheStartAndForwardsToTheEnd) {
  const Pixels before = Screen();
  Right();
  ExpectPosition(2, "right");
  Right();
  ExpectPosition(1, "right, right");
  Right();
  ExpectPosition(0, "third right");
  Right();
  ExpectPosition(0, "right at the start");
  Left();
  ExpectPosition(1, "left");
  Left();
  ExpectPosition(2, "left, left");
  Left();
  ExpectPosition(3, "third left");
  Left();  // past the last move: the end
  Review();
  EXPECT_EQ(checkpoints_, 7);
  EXPECT_EQ(gameptr, positions_[3].node);
  EXPECT_TRUE(AllOf(kBannerLeft, kBannerTop, kBannerRight, kBannerBottom, SCREENC));
  EXPECT_TRUE(Screen() == before) << FirstDifference(Screen(), before);
}

TEST_F(ThreeMoveReviewTest, OnePressAtTheLastMoveLeavesEverythingAsItWas) {
  const Pixels before = Screen();
  const Node* const head = gamehd;
  host().Report(kAnyX, kAnyY, 0);
  host().Checkpoint([&] { EXPECT_TRUE(BannerShown()); });
  Left();
  Review();
  EXPECT_EQ(gamehd, head);
  EXPECT_EQ(gameptr, positions_[3].node);
  EXPECT_EQ(gameptr->next, nullptr);
  EXPECT_TRUE(SameBoard(board, positions_[3].board));
  EXPECT_TRUE(Screen() == before) << FirstDifference(Screen(), before);
}

TEST_F(ThreeMoveReviewTest, KeysAndReceivedBytesWaitWhileItRuns) {
  platform::PushKey('x');
  SendFromServer("<12> line\n");
  host().Checkpoint([] {});
  Right();
  Left();
  Left();
  Review();
  EXPECT_EQ(platform::KeysQueued(), 1);
  EXPECT_GT(platform::lc_icnt(port), 0);
  EXPECT_EQ(gameptr, positions_[3].node);
}

// A key pressed while it runs ends it where it stands, and is then the client's as any key is: ESC
// leaves client mode.
TEST_F(ThreeMoveReviewTest, AKeyPressedEndsItAndIsThenTheClients) {
  Right();
  host().Checkpoint([] { platform::PushKey(platform::key::kEsc); });
  Right();  // never read: the key has ended review mode
  Review();
  EXPECT_EQ(gameptr, positions_[2].node);
  EXPECT_TRUE(AllOf(kBannerLeft, kBannerTop, kBannerRight, kBannerBottom, SCREENC));
  ASSERT_EQ(platform::KeysQueued(), 1);
  EXPECT_EQ(HandleKeyboard(0), 1);
}

TEST_F(ThreeMoveReviewTest, AQuitRequestEndsItWhereItStands) {
  EXPECT_EXIT(
      {
        Right();
        host().Checkpoint([] { platform::RequestQuit(); });
        ReviewGame();
        const bool erased = AllOf(kBannerLeft, kBannerTop, kBannerRight, kBannerBottom, SCREENC);
        std::_Exit(erased && gameptr == positions_[2].node ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ReviewTest, WithoutARecordNothingHappens) {
  const Pixels before = Screen();
  platform::DeliverPointer({kAnyX, kAnyY, LEFTBUTTON});
  ReviewGame();
  EXPECT_TRUE(Screen() == before);
  EXPECT_TRUE(mouse.buffer.HasEvent());  // the press was not read
  LookGame(1);
  LookGame(2);
  EXPECT_TRUE(Screen() == before);
}

TEST_F(ThreeMoveReviewTest, LookGameStepsOneMoveAtATime) {
  LookGame(2);
  EXPECT_EQ(gameptr, positions_[2].node);
  EXPECT_TRUE(Region(0, 20, 380, 440) == positions_[2].board_window);
  LookGame(0);
  LookGame(3);
  LookGame(-1);
  EXPECT_EQ(gameptr, positions_[2].node);
  LookGame(1);
  LookGame(1);  // at the last move: nothing
  EXPECT_EQ(gameptr, positions_[3].node);
  EXPECT_TRUE(SameBoard(board, positions_[3].board));
  for (int i = 0; i < 4; ++i) LookGame(2);  // the last one at the head: nothing
  EXPECT_EQ(gameptr, gamehd);
  EXPECT_TRUE(SameBoard(board, BDconst));
  EXPECT_TRUE(Region(0, 20, 380, 440) == positions_[0].board_window);
}

// A screen as the end of look mode must leave it: the left column redrawn with the initial set-up
// (and nothing on the player lines), the game information line blank.
Pixels AfterEndLook(const Pixels& now) {
  const Pixels saved = Screen();
  platform::TheDisplay().pixels = now;
  const Board kept = board;
  board = BDconst;
  RedrawBoardWin();
  const Pixels expected = Screen();
  board = kept;
  platform::TheDisplay().pixels = saved;
  return expected;
}

TEST_F(ThreeMoveReviewTest, F3EndsLookModeOnATurnedBoard) {
  look_game = 1;
  current_game = 42;
  ExtendedKey(platform::scan::kF10);
  WriteTime(300, rty);
  WritePlayerInfo(1900, "looked", bty, 5);
  WriteGameName(7);
  const Pixels expected = AfterEndLook(Screen());
  EXPECT_EQ(ExtendedKey(platform::scan::kF3), 0);
  EXPECT_EQ(look_game, 0);
  EXPECT_EQ(red_bottom, 1);
  EXPECT_EQ(rty, kRedBottomY);
  EXPECT_EQ(bty, kRedTopY);
  EXPECT_EQ(gamehd, nullptr);
  EXPECT_EQ(gameptr, nullptr);
  EXPECT_EQ(current_game, 42);
  EXPECT_TRUE(SameBoard(board, BDconst));
  EXPECT_TRUE(Screen() == expected) << FirstDifference(Screen(), expected);
  EXPECT_TRUE(AllOf(0, kRedTopY, 380, kRedTopY + 7, SCREENC));
  EXPECT_TRUE(AllOf(0, kRedBottomY, 380, kRedBottomY + 7, SCREENC));
}

TEST_F(ThreeMoveReviewTest, F3OutsideLookModeStillClearsTheRecordAndKeepsAPickedPiece) {
  PressPoint('A', 3);
  EXPECT_STREQ(move_string, "A3-");
  const Pixels expected = WithMark(AfterEndLook(Screen()), 'A', 3);
  EXPECT_EQ(ExtendedKey(platform::scan::kF3), 0);
  EXPECT_EQ(gamehd, nullptr);
  EXPECT_TRUE(SameBoard(board, BDconst));
  EXPECT_TRUE(Screen() == expected) << FirstDifference(Screen(), expected);
  // Review mode has nothing to walk now.
  const Pixels now = Screen();
  ReviewGame();
  EXPECT_TRUE(Screen() == now);
  PressPoint('A', 4);
  EXPECT_EQ(Sent(), "A3-A4\r");
  EXPECT_TRUE(Screen() == AfterEndLook(Screen()));
}

}  // namespace
}  // namespace board_test

namespace board_test {
namespace {

// A stored game looked at while a game is shown: the shown game's lines go on into that game, kept
// aside, and F3 brings it back as it stands.
class LookAsideTest : public ClientScreenTest {
 protected:
  static constexpr const char* kAdded =
      "observe: Game 1 alice - bob added to observation list. 0 - 900 900 10 1650 1720";
  static constexpr const char* kMoves[] = {
      "Game 1 alice - bob 1 H2-E2 890 900", "Game 1 alice - bob 2 H9-G7 890 880",
      "Game 1 alice - bob 3 B0-C2 870 880", "Game 1 alice - bob 4 B9-C7 870 860"};

  // The left column and the game line: what the shown game is drawn on.
  static Pixels GamePicture() {
    Pixels out = Region(0, 0, BoardWinX2, maxy);
    const Pixels info = Region(GameInfoX1, GameInfoY1, GameInfoX2, GameInfoY2);
    out.insert(out.end(), info.begin(), info.end());
    return out;
  }
  static int Kings(char king) {
    int n = 0;
    for (const auto& row : board.array)
      for (char c : row) n += c == king;
    return n;
  }
  // The game followed to its fourth move, without a look: the picture F3 must give back.
  void FollowWithoutALook(const char* more = nullptr) {
    LineParse(kAdded);
    for (const char* move : kMoves) LineParse(move);
    if (more != nullptr) LineParse(more);
    expected_ = GamePicture();
    expected_board_ = board;
    expected_to_move_ = red_to_move;
    StartAgain();
    Sent();
  }
  // The same game with a stored game looked at from its second move on.
  void FollowWithALook(const char* more = nullptr) {
    LineParse(kAdded);
    LineParse(kMoves[0]);
    LineParse(kMoves[1]);
    LineParse("look: Game: LIU DaHua.HU RongHua.");
    for (const char* replay : {"(1) C3-C4", "(2) G6-G5", "(3) B0-C2"}) LineParse(replay);
    look_ = GamePicture();
    look_board_ = board;
    LineParse(kMoves[2]);
    LineParse(kMoves[3]);
    if (more != nullptr) LineParse(more);
  }

  Pixels expected_, look_;
  Board expected_board_{}, look_board_{};
  int16_t expected_to_move_ = 0;
};

TEST_F(LookAsideTest, TheShownGamesMovesGoAsideAndF3BringsItBackAsItStands) {
  FollowWithoutALook();
  FollowWithALook();
  // The look is untouched by the shown game's moves: its board, its record and its names.
  EXPECT_TRUE(GamePicture() == look_);
  EXPECT_TRUE(std::memcmp(&board, &look_board_, sizeof board) == 0);
  EXPECT_EQ(Kings('k'), 1);
  Press(xabs('A'), yabs(5), RIGHTBUTTON);
  Press(xabs('A'), yabs(5), RIGHTBUTTON);
  EXPECT_EQ(gameptr, gamehd->next);  // two steps back from its third move
  EXPECT_EQ(look_game, 1);

  EXPECT_EQ(ExtendedKey(platform::scan::kF3), 0);
  EXPECT_EQ(look_game, 0);
  EXPECT_EQ(current_game, 1);
  EXPECT_EQ(red_to_move, expected_to_move_);
  EXPECT_TRUE(std::memcmp(&board, &expected_board_, sizeof board) == 0);
  EXPECT_TRUE(GamePicture() == expected_) << FirstDifference(GamePicture(), expected_);
  // Its record came back too: the next move applies to it.
  LineParse("Game 1 alice - bob 5 C2-D4 860 860");
  EXPECT_EQ(board.array[4]['D' - 'A'], 'N');
}

TEST_F(LookAsideTest, AResultMeanwhileIsShownWhenItComesBack) {
  constexpr const char* kResult = "Game 1 alice - bob Red wins: black resigns.";
  FollowWithoutALook(kResult);
  FollowWithALook(kResult);
  EXPECT_TRUE(GamePicture() == look_);
  EXPECT_EQ(current_game, 0);
  EXPECT_EQ(ExtendedKey(platform::scan::kF3), 0);
  EXPECT_TRUE(std::memcmp(&board, &expected_board_, sizeof board) == 0);
  EXPECT_TRUE(GamePicture() == expected_) << FirstDifference(GamePicture(), expected_);
}

}  // namespace
}  // namespace board_test

namespace board_test {
namespace {

// A stored game looked at while a game is shown must look as the same stored game looked at with
// none: after the look line, every replay line and every step, the whole screen is the same.
class LookWhileShownTest : public ClientScreenTest {
 protected:
  // The screen after each of the look's lines and steps; `with_game` first follows a game to its
  // second move.
  std::vector<Pixels> LookPictures(bool with_game) {
    if (with_game) {
      LineParse("observe: Game 1 alice - bob added to observation list. 0 - 900 900 10 1650 1720");
      LineParse("Game 1 alice - bob 1 H2-E2 890 900");
      LineParse("Game 1 alice - bob 2 H9-G7 890 880");
    }
    std::vector<Pixels> pictures;
    LineParse("look: Game: LIU DaHua.HU RongHua.");
    pictures.push_back(Screen());
    // A capture among them, and a piece that goes back where the game shown has one of its own.
    for (const char* replay : {"(1) B2-E2", "(2) B9-C7", "(3) E2-E6", "(4) C9-E7", "(5) E6-E4"}) {
      LineParse(replay);
      pictures.push_back(Screen());
    }
    for (unsigned button : {RIGHTBUTTON, RIGHTBUTTON, LEFTBUTTON, RIGHTBUTTON, RIGHTBUTTON,
                            RIGHTBUTTON, RIGHTBUTTON, RIGHTBUTTON, LEFTBUTTON, LEFTBUTTON}) {
      Press(xabs('A'), yabs(5), button);
      pictures.push_back(Screen());
    }
    return pictures;
  }
};

TEST_F(LookWhileShownTest, EveryReplayAndStepLooksAsWithNoGameShown) {
  const std::vector<Pixels> alone = LookPictures(false);
  StartAgain();
  Sent();
  const std::vector<Pixels> aside = LookPictures(true);
  ASSERT_EQ(aside.size(), alone.size());
  for (size_t i = 0; i < alone.size(); ++i)
    EXPECT_TRUE(aside[i] == alone[i])
        << "picture " << i << ": " << FirstDifference(aside[i], alone[i]);
}

// A game created or observed while a stored game is looked at ends the look first, as F3 would:
// the screen is the one the game's line gives without a look, and a press on the board picks a
// piece instead of stepping through the stored game.
TEST_F(LookWhileShownTest, AGameCreatedOrObservedEndsTheLookFirst) {
  constexpr const char* kShown = "Game 1 alice - bob created. 0 - 900 900 10 1650 1720";
  constexpr const char* kCreated = "Game 5 carol - dave created. 0 - 900 900 10 1650 1720";
  constexpr const char* kObserved =
      "observe: Game 5 carol - dave added to observation list. 0 - 900 900 10 1650 1720";
  const struct {
    const char* name;
    bool game_shown;
    const char* line;
  } cases[] = {
      {"created", false, kCreated},
      {"observed", false, kObserved},
      {"created while a game is shown", true, kCreated},
      {"observed while a game is shown", true, kObserved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = [&] {
      StartAgain();
      if (c.game_shown) LineParse(kShown);
    };
    start();
    LineParse(c.line);
    const Pixels expected = Screen();
    const std::string expected_sent = Sent();

    start();
    LineParse("look: Game: LIU DaHua.HU RongHua.");
    LineParse("(1) B2-E2");
    LineParse(c.line);
    EXPECT_EQ(Sent(), expected_sent);
    EXPECT_EQ(look_game, 0);
    EXPECT_TRUE(Screen() == expected) << FirstDifference(Screen(), expected);
    EXPECT_EQ(std::memcmp(&board, &BDconst, sizeof board), 0);
    PressPoint('A', 3);
    EXPECT_STREQ(move_string, "A3-");
    move_string[0] = '\0';
  }
}

}  // namespace
}  // namespace board_test
