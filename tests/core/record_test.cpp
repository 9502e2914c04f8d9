// The board model's record: its nodes, their links and ownership (run under the sanitizers, every
// node that leaves the record must be freed), the letter-to-kind mapping and the move text check;
// and the scanner that reads a line's fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/line_scan.h"
#include "core/record.h"

namespace {

class RecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearGameNode();
    board = BDconst;
  }
  void TearDown() override { ClearGameNode(); }

  // The moves from the head on, and how many links lead back correctly.
  static std::vector<std::string> Moves() {
    std::vector<std::string> out;
    for (const Node* n = gamehd->next; n != nullptr; n = n->next) {
      EXPECT_EQ(n->prev->next, n);
      out.push_back({n->x1, char('0' + n->y1), n->x2, char('0' + n->y2), n->captured});
    }
    return out;
  }
};

TEST_F(RecordTest, InitialPositionAndStartingGlobals) {
  const char* initial =
      "RNMGKGMNR..........C.....C.P.P.P.P.P..................p.p.p.p.p.c.....c..........rnmgkgmnr";
  EXPECT_EQ(std::memcmp(&BDconst, initial, 90), 0);
  EXPECT_EQ(BDconst.array[0][4], 'K');
  EXPECT_EQ(BDconst.array[9][4], 'k');
  EXPECT_EQ(BDconst.array[2][7], 'C');
  EXPECT_EQ(red_bottom, 1);
  EXPECT_EQ(rty, 445);
  EXPECT_EQ(bty, 7);
}

TEST_F(RecordTest, NewRecordIsOneHeadWithoutLinks) {
  EXPECT_EQ(gamehd, nullptr);
  EXPECT_EQ(gameptr, nullptr);
  CreateGameNode();
  ASSERT_NE(gamehd, nullptr);
  EXPECT_EQ(gameptr, gamehd);
  EXPECT_EQ(gamehd->next, nullptr);
  EXPECT_EQ(gamehd->prev, nullptr);
  // Starting again frees the old record (the leak check sees the three nodes otherwise).
  AddGameNode("H2-E2");
  AddGameNode("H9-G7");
  CreateGameNode();
  EXPECT_EQ(gameptr, gamehd);
  EXPECT_EQ(gamehd->next, nullptr);
}

TEST_F(RecordTest, AddReadsTheTextAndTheCapturedLetterAndLeavesTheBoard) {
  CreateGameNode();
  struct Case {
    const char* text;
    const char* node;  // x1 y1 x2 y2 captured
  };
  const Case cases[] = {
      {"H2-E2", "H2E2."}, {"H2-H9", "H2H9n"}, {"H2xE2", "H2E2."}, {"A0-A9extra", "A0A9r"}};
  for (const Case& c : cases) {
    CreateGameNode();
    AddGameNode(c.text);
    ASSERT_NE(gameptr, gamehd) << c.text;
    EXPECT_EQ(Moves(), std::vector<std::string>{c.node}) << c.text;
    EXPECT_EQ(gameptr->prev, gamehd);
    EXPECT_EQ(gameptr->next, nullptr);
    EXPECT_EQ(std::memcmp(&board, &BDconst, sizeof board), 0);
  }
}

TEST_F(RecordTest, AddInTheMiddleReplacesWhatFollowed) {
  CreateGameNode();
  AddGameNode("H2-E2");
  Node* first = gameptr;
  AddGameNode("H9-G7");
  AddGameNode("H0-G2");
  gameptr = first;  // stepped back, as review and look modes do
  AddGameNode("B2-E2");
  EXPECT_EQ(Moves(), (std::vector<std::string>{"H2E2.", "B2E2."}));
  EXPECT_EQ(gameptr->prev, first);
}

TEST_F(RecordTest, UndoStepsBackAndFreesTheMoveTakenBack) {
  CreateGameNode();
  AddGameNode("H2-E2");
  Node* first = gameptr;
  AddGameNode("H9-G7");
  UndoGameNode();
  EXPECT_EQ(gameptr, first);
  EXPECT_EQ(gameptr->next, nullptr);
  UndoGameNode();
  EXPECT_EQ(gameptr, gamehd);
  EXPECT_EQ(gamehd->next, nullptr);
  // At the head nothing is left to take back.
  UndoGameNode();
  EXPECT_EQ(gameptr, gamehd);
  // Undo after stepping back frees everything after the new position.
  AddGameNode("H2-E2");
  AddGameNode("H9-G7");
  AddGameNode("H0-G2");
  gameptr = gamehd->next->next;
  UndoGameNode();
  EXPECT_EQ(Moves(), std::vector<std::string>{"H2E2."});
}

TEST_F(RecordTest, ClearFreesEverythingAndTwiceDoesNothing) {
  CreateGameNode();
  AddGameNode("H2-E2");
  AddGameNode("H9-G7");
  AddGameNode("H0-G2");
  ClearGameNode();
  EXPECT_EQ(gamehd, nullptr);
  EXPECT_EQ(gameptr, nullptr);
  ClearGameNode();
  EXPECT_EQ(gamehd, nullptr);
}

TEST_F(RecordTest, WithoutARecordOrAValidTextNothingIsAdded) {
  AddGameNode("H2-E2");
  UndoGameNode();
  EXPECT_EQ(gamehd, nullptr);
  EXPECT_EQ(gameptr, nullptr);
  CreateGameNode();
  for (const char* text : {"", "H2-E", "J2-E2", "H2-E:", "h2-e2", "H", "H2"}) {
    AddGameNode(text);
    EXPECT_EQ(gameptr, gamehd) << text;
  }
}

TEST(GetTypeTest, LettersAndEverythingElse) {
  const std::pair<char, Token> cases[] = {
      {'R', ROOK}, {'N', KNIGHT}, {'C', CANNON}, {'G', GUARD}, {'M', MINISTER},
      {'P', PAWN}, {'K', KING},   {'X', KING},   {'.', KING},  {'r', KING}};
  for (auto [c, kind] : cases) EXPECT_EQ(GetType(c), kind) << c;
}

TEST(MoveTextValidTest, TwoSquaresAndAnySeparator) {
  const std::pair<const char*, bool> cases[] = {
      {"H2-E2", true},  {"A0xI9", true},  {"I9 A0", true},  {"E4-E5-and", true}, {"H2-E", false},
      {"H2-", false},   {"H2", false},    {"", false},      {"J2-E2", false},    {"H2-E:", false},
      {"@2-E2", false}, {"HA-E2", false}, {"h2-e2", false}, {"undo", false},
  };
  for (auto [text, valid] : cases) EXPECT_EQ(MoveTextValid(text), valid) << text;
}

TEST(LineScanTest, ReadsAsTheScanFormatsDo) {
  // "%d %s %*s %s %n%s" on a form C line.
  int64_t num = -1, count = -1;
  char red[20] = "?", black[20] = "?", str[10] = "?";
  core::LineScan scan("12 alice - bob  created. 0");
  scan.Int(num).Blanks().Word(red).Blanks().SkipWord().Blanks().Word(black);
  scan.Blanks().Count(count).Word(str);
  EXPECT_TRUE(scan.ok());
  EXPECT_EQ(num, 12);
  EXPECT_STREQ(red, "alice");
  EXPECT_STREQ(black, "bob");
  EXPECT_EQ(count, 16);  // the blanks before "created." are read before the count is taken
  EXPECT_STREQ(str, "created.");
}

TEST(LineScanTest, AFailedConversionLeavesTheRestUnset) {
  int64_t a = -1, b = -1;
  char w[6] = "?";
  core::LineScan scan("7 x 9");
  scan.Int(a).Blanks().Int(b).Blanks().Word(w);
  EXPECT_FALSE(scan.ok());
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, -1);
  EXPECT_STREQ(w, "?");
  // "%d" needs a digit after a sign; a word needs a character that is not blank.
  int64_t c = -1;
  EXPECT_FALSE(core::LineScan("-x").Int(c).ok());
  EXPECT_FALSE(core::LineScan(" \t\v\f\r\n").Word(w).ok());
  EXPECT_EQ(c, -1);
}

TEST(LineScanTest, LongWordsAreCutAndNumbersHeldAtTheEnds) {
  char w[6];
  char next[6];
  core::LineScan scan("H2-E2-and-more 1795");
  int64_t t = 0;
  scan.Word(w).Blanks().Int(t);
  EXPECT_STREQ(w, "H2-E2");
  EXPECT_EQ(t, 1795);
  core::LineScan two("abcdefgh ij");
  two.Word(w).Blanks().Word(next);
  EXPECT_STREQ(next, "ij");  // the rest of the long word is not the next field
  int64_t big = 0, small = 0, plus = 0;
  core::LineScan("99999999999999999999999 -99999999999999999999999 +42")
      .Int(big)
      .Blanks()
      .Int(small)
      .Blanks()
      .Int(plus);
  EXPECT_EQ(big, INT64_MAX);
  EXPECT_EQ(small, INT64_MIN);
  EXPECT_EQ(plus, 42);
  int64_t edge = 0;
  core::LineScan("-9223372036854775808").Int(edge);
  EXPECT_EQ(edge, INT64_MIN);
}

}  // namespace
