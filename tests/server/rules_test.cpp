// Move validation by piece kind, check and facing kings, FEN and move text.
#include <gtest/gtest.h>

#include "server/rules/notation.h"
#include "server/rules/position.h"

namespace qsrv {
namespace {

struct MoveCase {
  const char* fen;
  const char* move;
  bool legal;
  const char* why;
};

// One position per group; each case says what it shows.
constexpr MoveCase kMoveCases[] = {
    // Rook: any distance along a line, not through pieces, captures the first enemy.
    {kInitialFen.data(), "A0-A2", true, "rook up its file"},
    {kInitialFen.data(), "A0-A3", false, "rook onto its own pawn"},
    {"3k5/9/9/9/p8/9/9/9/9/R3K4 w", "A0-A5", true, "rook captures the first enemy"},
    {"3k5/9/n8/9/p8/9/9/9/9/R3K4 w", "A0-A7", false, "rook through a piece"},
    {kInitialFen.data(), "A0-B1", false, "rook diagonally"},
    // Horse: one step straight then one diagonally outwards; blocked at the leg.
    {kInitialFen.data(), "B0-C2", true, "horse jump"},
    {kInitialFen.data(), "B0-A2", true, "horse jump to the edge"},
    {kInitialFen.data(), "B0-D1", false, "horse leg blocked by the elephant"},
    {kInitialFen.data(), "H0-G2", true, "horse jump on the other wing"},
    {"4k4/9/9/9/4P4/4N4/9/9/9/3K5 w", "E4-D6", false, "horse leg blocked ahead"},
    {"4k4/9/9/9/4P4/4N4/9/9/9/3K5 w", "E4-C5", true, "horse sideways jump, leg free"},
    {kInitialFen.data(), "B0-B2", false, "horse straight"},
    // Elephant: two points diagonally, eye free, never across the river.
    {kInitialFen.data(), "C0-E2", true, "elephant to the centre"},
    {kInitialFen.data(), "C0-A2", true, "elephant to the edge"},
    {"3k5/9/9/9/9/9/9/9/3N5/2B1K4 w", "C0-E2", false, "elephant eye blocked"},
    {"3k5/9/9/9/9/2B6/9/9/9/4K4 w", "C4-E6", false, "elephant across the river"},
    {kInitialFen.data(), "C0-D1", false, "elephant one step"},
    // Advisor: one point diagonally inside the palace.
    {kInitialFen.data(), "D0-E1", true, "advisor to the palace centre"},
    {"3k5/9/9/9/9/9/9/3A5/9/4K4 w", "D2-C3", false, "advisor out of the palace"},
    {kInitialFen.data(), "D0-D1", false, "advisor straight"},
    // King: one point straight inside the palace, never facing the other king.
    {kInitialFen.data(), "E0-E1", true, "king steps forward"},
    {"3k5/9/9/9/9/9/9/9/9/4K4 w", "E0-D0", false, "king onto the open file of the other king"},
    {"3k5/9/9/9/9/9/9/9/9/4K4 w", "E0-F0", true, "king away from the other king's file"},
    {"4k4/9/9/9/9/9/9/3K5/9/9 w", "D2-C2", false, "king out of the palace"},
    {"3k5/9/9/9/9/9/9/9/9/4K4 w", "E0-E2", false, "king two points"},
    // Cannon: moves like a rook, captures over exactly one screen.
    {kInitialFen.data(), "B2-E2", true, "cannon along its row"},
    {kInitialFen.data(), "B2-B9", true, "cannon captures the horse over the cannon on B7"},
    {kInitialFen.data(), "B2-B7", false, "cannon onto a piece without a screen"},
    {kInitialFen.data(), "H2-H6", true, "cannon moves up to the screen"},
    {"3k5/9/9/9/p8/9/9/9/9/C3K4 w", "A0-A5", false, "cannon captures without a screen"},
    {"3k5/n8/9/P8/p8/9/9/9/9/C3K4 w", "A0-A8", false, "cannon over two screens"},
    // Pawn: forward one point; also sideways after the river; never back.
    {kInitialFen.data(), "E3-E4", true, "pawn forward"},
    {kInitialFen.data(), "E3-D3", false, "pawn sideways before the river"},
    {"4k4/9/9/9/4P4/9/9/9/9/3K5 w", "E5-D5", true, "pawn sideways after the river"},
    {"4k4/9/9/9/4P4/9/9/9/9/3K5 w", "E5-E4", false, "pawn backwards"},
    {"3k5/9/9/9/9/9/9/9/9/4K4 w", "E0-E0", false, "a move to the same point"},
    {kInitialFen.data(), "E6-E5", false, "moving the other side's piece"},
    // Check: a move must not leave the own king in check.
    {"4k4/9/9/9/9/9/9/9/4R4/3K5 b", "E9-F9", true, "king steps out of the rook's file"},
    {"4k4/9/9/9/9/9/9/9/4R4/3K5 b", "E9-E8", false, "king stays on the rook's file"},
    {"4k4/4r4/9/9/9/9/9/9/4R4/3K5 b", "E8-D8", false, "rook pinned against its king"},
    {"4k4/4r4/9/9/9/9/9/9/4R4/3K5 b", "E8-E1", true, "pinned rook moves along the pin"},
    {"5k3/9/9/9/9/9/9/9/4A4/3K5 w", "E1-F2", true, "advisor steps off a file no king is on"},
    {"4k4/9/9/9/9/9/9/9/4A4/4K4 w", "E1-F2", false, "advisor uncovers the facing kings"},
    {"3k5/9/9/9/4c4/9/4P4/4N4/9/4K4 w", "E3-E4", true, "pawn moves along, two screens stay"},
    {"3k5/9/9/9/4c4/9/4P4/4N4/9/4K4 w", "E2-C3", false, "horse leaves one screen for the cannon"},
    {"3k5/9/9/9/9/9/3n5/9/9/4K4 w", "E0-E1", false, "king onto a point the horse attacks"},
    {"3k5/9/9/9/9/9/3n5/3N5/9/4K4 w", "E0-E1", true, "horse attack blocked at its leg"},
};

TEST(Rules, MovesByPieceKindAndCheck) {
  for (const auto& c : kMoveCases) {
    auto pos = Position::FromFen(c.fen);
    ASSERT_TRUE(pos) << c.fen;
    const auto move = ParseMoveText(c.move);
    ASSERT_TRUE(move) << c.move;
    EXPECT_EQ(pos->IsLegal(*move), c.legal) << c.why << ": " << c.move << " in " << c.fen;
  }
}

TEST(Rules, CheckByEveryKind) {
  // A position that no game can reach (the kings facing each other) is made by a move
  // that is not legal, since FEN refuses it.
  constexpr struct {
    const char* fen;
    const char* then;
    bool red_in_check;
  } kCases[] = {
      {"3k5/9/9/9/9/9/9/9/9/3rK4 w", nullptr, true},      // rook beside
      {"3k5/9/9/9/9/9/9/5n3/9/4K4 w", nullptr, true},     // horse
      {"3k5/9/9/9/9/9/9/5n3/5N3/4K4 w", nullptr, false},  // horse blocked at the leg
      {"3k5/9/9/9/4c4/9/9/4N4/9/4K4 w", nullptr, true},   // cannon over a screen
      {"3k5/9/9/9/4c4/9/9/9/9/4K4 w", nullptr, false},    // cannon without a screen
      {"3k5/9/9/9/9/9/9/9/4p4/4K4 w", nullptr, true},     // pawn in front
      {"3k5/9/9/9/9/9/9/9/9/3pK4 w", nullptr, true},      // pawn beside
      {"4k4/9/9/9/9/4p4/9/9/9/4K4 b", "E4-D4", true},     // facing kings
      {"4k4/9/9/9/9/4p4/9/9/9/4K4 w", nullptr, false},    // kings with a piece between
  };
  for (const auto& c : kCases) {
    auto pos = Position::FromFen(c.fen);
    ASSERT_TRUE(pos) << c.fen;
    UndoInfo undo;
    if (c.then) pos->Make(*ParseMoveText(c.then), undo);
    EXPECT_EQ(pos->InCheck(Side::kRed), c.red_in_check) << c.fen;
  }
}

TEST(Rules, FenReadsBothLetterSetsAndRejectsNonsense) {
  EXPECT_EQ(Position::Initial().Fen(), kInitialFen);
  const auto alias =
      Position::FromFen("rheakaehr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RHEAKAEHR w - - 0 1");
  ASSERT_TRUE(alias);
  EXPECT_EQ(alias->Fen(), kInitialFen);
  EXPECT_EQ(alias->Hash(), Position::Initial().Hash());
  EXPECT_EQ(Position::FromFen("3k5/9/9/9/9/9/9/9/9/4K4 b")->ToMove(), Side::kBlack);
  for (const char* bad :
       {"", "4k4/9/9/9/9/9/9/9/9/4K4 x", "4k4/9/9/9/9/9/9/9/9 w", "4k5/9/9/9/9/9/9/9/9/4K4 w",
        "4k4/9/9/9/9/9/9/9/9/9 w", "k8/9/9/9/9/9/9/9/9/4K4 w", "4k4/9/9/9/9/9/9/9/9/4K4/9 w",
        "4k4/9/9/9/9/9/9/9/9/4X4 w"})
    EXPECT_FALSE(Position::FromFen(bad)) << bad;
}

// Positions no game of xiangqi can reach are refused, each with what is wrong.
TEST(Rules, FenRefusesWhatNoGameReaches) {
  constexpr struct {
    const char* fen;
    const char* error;
  } kCases[] = {
      {"rrrrkrrrr/rrrrrrrrr/9/9/9/9/9/9/RRRRRRRRR/RRRRKRRRR w",
       "red has 17 rooks; a side has at most 2"},
      {"3k5/9/9/9/9/9/9/CCC6/9/4K4 w", "red has 3 cannons; a side has at most 2"},
      {"3k5/9/9/PPPPPP3/9/9/9/9/9/4K4 w", "red has 6 pawns; a side has at most 5"},
      {"3k5/9/9/9/9/9/9/9/4K4/3K5 w", "red has 2 kings; each side has one"},
      {"9/9/9/9/9/9/9/9/9/4K4 w", "black has 0 kings; each side has one"},
      {"3k5/9/9/9/9/9/9/9/9/K8 w", "red king on A0 is outside its palace"},
      {"3k5/9/9/9/9/9/9/9/9/3KA4 w", "red advisor on E0 is not on an advisor's point"},
      {"3ka4/9/9/9/9/9/9/9/9/4K4 w", "black advisor on E9 is not on an advisor's point"},
      {"3k5/9/9/9/2B6/9/9/9/9/4K4 w", "red elephant on C5 is not on an elephant's point"},
      {"3k5/9/9/9/9/9/9/9/P8/4K4 w", "red pawn on A1 is behind its starting row"},
      {"3k5/p8/9/9/9/9/9/9/9/4K4 w", "black pawn on A8 is behind its starting row"},
      {"3k5/9/9/9/9/9/1P7/9/9/4K4 w", "red pawn on B3 is off its file before crossing the river"},
      {"4k4/9/9/9/9/9/9/9/9/4K4 w", "black is in check with red to move"},
      {"3k5/3R5/9/9/9/9/9/9/9/4K4 w", "black is in check with red to move"},
      {"3k5/9/9/9/9/9/9/9/9/4K4 x", "the side to move is \"x\", not w, r or b"},
      {"3k5/9/9/9/9/9/9/9/9/4X4 w", "\"X\" is not a piece"},
      {"3k5/9/9/9/9/9/9/9/4K4 w", "the board is not 10 rows of 9 points, parted by \"/\""},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(Position::FromFen(c.fen, error)) << c.fen;
    EXPECT_EQ(error, c.error) << c.fen;
  }
}

// Whatever is put in it, the list keeps to its room; checked builds stop at the first move
// too many (see the death test).
TEST(Rules, MoveListKeepsToItsRoom) {
#ifndef NDEBUG
  GTEST_SKIP() << "checked builds stop instead";
#else
  MoveList full;
  for (int i = 0; i < MoveList::kCapacity + 10; ++i) full.Add({MakeSquare(0, 0), MakeSquare(0, 1)});
  EXPECT_EQ(full.Size(), MoveList::kCapacity);
#endif
}

TEST(Rules, MoveTextForms) {
  const auto move = ParseMoveText("H2-E2");
  ASSERT_TRUE(move);
  EXPECT_EQ(MoveText(*move), "H2-E2");
  for (const char* same : {"h2e2", "H2xE2", "h2-e2", "H2E2"}) EXPECT_EQ(ParseMoveText(same), move);
  for (const char* bad : {"", "H2", "H2-E", "J2-E2", "H2+E2", "H2-E22", "undo", "H2--E2"})
    EXPECT_FALSE(ParseMoveText(bad)) << bad;
}

TEST(Rules, MakeAndUnmakeRestoreThePosition) {
  Position pos = Position::Initial();
  const uint64_t hash = pos.Hash();
  MoveList moves;
  pos.LegalMoves(moves);
  for (Move m : moves) {
    UndoInfo undo;
    pos.Make(m, undo);
    EXPECT_NE(pos.Hash(), hash);
    pos.Unmake(m, undo);
    EXPECT_EQ(pos.Hash(), hash);
    EXPECT_EQ(pos.Fen(), kInitialFen);
  }
}

// Debug builds stop at a broken precondition instead of corrupting the board or the list.
TEST(RulesDeathTest, PreconditionsStopDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Move from_empty{MakeSquare(4, 4), MakeSquare(4, 5)};
  const Move black_piece{MakeSquare(0, 9), MakeSquare(0, 8)};
  const Move onto_own{MakeSquare(0, 0), MakeSquare(1, 0)};
  for (const Move move : {from_empty, black_piece, onto_own}) {
    Position pos = Position::Initial();
    UndoInfo undo;
    EXPECT_DEATH(pos.Make(move, undo), "Assertion") << MoveText(move);
  }
  MoveList full;
  for (int i = 0; i < MoveList::kCapacity; ++i) full.Add(from_empty);
  EXPECT_DEATH(full.Add(from_empty), "Assertion");
  EXPECT_DEATH(full[MoveList::kCapacity].IsNull(), "Assertion");
#endif
}

}  // namespace
}  // namespace qsrv
