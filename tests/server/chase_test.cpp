// The rules beyond the moves, each case a position and the moves played from it: repetitions
// judged by check and chase under both rule sets, the move limit and positions where nobody
// can mate; and the attack and protection tests against a naive reading of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "server/rules/chase.h"
#include "server/rules/game.h"
#include "server/rules/notation.h"
#include "tests/server/naive_rules.h"

namespace qsrv {
namespace {

// Tests the rules that end a game without mate, and the attack and protection tests beneath the
// chase rule. Tables pair a position in FEN with move texts and the expected outcome; the
// repetition and ending tables are played through Game, the attack table asks the chase functions
// directly. A last test takes positions from random games and compares Attacks and Protected with
// a slow search over every from-point. Move texts are turned into moves without a check, so each
// one in the tables must parse.
Move M(const char* text) {
  return *ParseMoveText(text);
}

constexpr const char* kDraw = "Both draw by repetition.";

// The cycle must lead back to the start position with the same side to move, so it has an even
// number of plies. The FEN itself is the first occurrence, and two rounds bring the second and
// third.
struct RepetitionCase {
  const char* what;
  const char* fen;
  std::vector<const char*> cycle;  // played until the start position stands a third time
  const char* asian;               // the result under each rule set
  const char* check;
};

// In the first case B3-A3 attacks the cannon on A7, it flees to B7, and A3-B3 attacks it there
// again, so red chases with every move while black's moves threaten nothing. Only the Asian rules
// punish this; the check rules look at checks alone and give a draw. The other rows mostly change
// one condition: a protector, a pin, the kind of the chaser or the piece chased.
const RepetitionCase kRepetitionCases[] = {
    {"a rook chases an unprotected cannon back and forth: the chaser loses",
     "3k5/9/c8/9/9/9/1R7/9/9/4K4 w",
     {"B3-A3", "A7-B7", "A3-B3", "B7-A7"},
     "Black wins: long chase.",
     kDraw},
    {"a rook chases a horse that a rook protects: a draw",
     "1rn6/4k4/9/9/9/9/1R7/9/9/3K5 w",
     {"B3-C3", "C9-B7", "C3-B3", "B7-C9"},
     kDraw,
     kDraw},
    {"a rook chases a cannon that a rook protects: a draw",
     "3k5/9/c7r/9/9/9/1R7/9/9/4K4 w",
     {"B3-A3", "A7-B7", "A3-B3", "B7-A7"},
     kDraw,
     kDraw},
    {"the protecting rook is pinned against its king: the chase counts",
     "4k4/9/c3r4/9/9/9/1R2R4/9/9/4K4 w",
     {"B3-A3", "A7-B7", "A3-B3", "B7-A7"},
     "Black wins: long chase.",
     kDraw},
    {"a horse chases a protected rook: the horse's side loses",
     "3k5/9/r7r/9/N8/9/9/9/9/4K4 w",
     {"A5-C6", "A7-B7", "C6-A5", "B7-A7"},
     "Black wins: long chase.",
     kDraw},
    {"a pawn over the river attacks a cannon back and forth: no chase",
     "3k5/9/c8/1P7/9/9/9/9/9/4K4 w",
     {"B6-A6", "A7-B7", "A6-B6", "B7-A7"},
     kDraw,
     kDraw},
    {"both sides chase: a draw",
     "3k5/9/9/c1c5R/9/9/1R7/9/9/4K4 w",
     {"B3-B6", "C6-C3", "B6-B3", "C3-C6"},
     kDraw,
     kDraw},
    {"check against chase: the checker loses",
     "3k5/9/3n5/4N4/2R6/5r3/9/9/9/4K4 w",
     {"E6-F8", "D9-D8", "F8-E6", "D8-D9"},
     "Black wins: long check.",
     "Black wins: long check."},
    {"a cannon whose capture would leave the kings facing attacks nothing: a draw",
     "4k4/9/9/9/9/9/2p1C4/r1p6/9/4K4 w",
     {"E3-E2", "A2-A3", "E2-E3", "A3-A2"},
     kDraw,
     kDraw},
    {"a chase of different pieces in turn is no perpetual chase of one",
     "3k5/9/9/9/9/9/c1c6/1R7/9/4K4 w",
     {"B2-B3", "C3-C4", "B3-B2", "C4-C3"},
     kDraw,
     kDraw},
    {"a black rook chases a red cannon: red wins",
     "4k4/9/9/9/9/9/7C1/9/6r2/3K5 b",
     {"G1-H1", "H3-G3", "H1-G1", "G3-H3"},
     "Red wins: long chase.",
     kDraw},
    {"both shuffle horses: a draw",
     kInitialFen.data(),
     {"H0-G2", "H9-G7", "G2-H0", "G7-H9"},
     kDraw,
     kDraw},
};

std::string Shown(RepetitionRule rule) {
  return rule == RepetitionRule::kAsian ? "asian" : "check";
}

TEST(Repetition, EachCaseUnderBothRuleSets) {
  for (const RepetitionCase& c : kRepetitionCases) {
    for (const RepetitionRule rule : {RepetitionRule::kAsian, RepetitionRule::kCheck}) {
      const auto start = Position::FromFen(c.fen);
      ASSERT_TRUE(start) << c.what;
      // Each rule set gets a fresh game, as the repetition is judged from the moves played in it.
      Game game(60'000, 0, 0, *start);
      // A move limit of 0 means none, so nothing but the repetition should end the game.
      game.SetRules({rule, 0});
      // The cycle's positions come round a third time at the end of the second time round.
      for (int round = 0; round < 2; ++round) {
        for (const char* move : c.cycle) {
          // The game must go on until the very last ply of the second round; a result that comes
          // earlier fails here and is shown.
          ASSERT_FALSE(game.Over()) << c.what << ", " << Shown(rule) << ": over before " << move
                                    << " as " << ResultText(*game.Result());
          ASSERT_TRUE(game.Play(M(move), 1)) << c.what << ": " << move;
        }
      }
      ASSERT_TRUE(game.Over()) << c.what << ", " << Shown(rule);
      EXPECT_EQ(ResultText(*game.Result()), rule == RepetitionRule::kAsian ? c.asian : c.check)
          << c.what << ", " << Shown(rule);
    }
  }
}

// The limit counts moves a side, so a limit of 2 is reached after four plies without a capture.
struct EndingCase {
  const char* what;
  const char* fen;
  int move_limit;
  std::vector<const char*> moves;
  const char* result;  // after the last move; nullptr: the game goes on
};

// In the capture cases A1-A2 takes the pawn on the third ply. D8-D9, A2-A3 and D9-D8 make three
// plies since then and the game goes on; A3-A4 is the fourth and draws. In the last two cases the
// advisor takes the pawn on D7: the game is drawn at once if only kings and advisor remain, but
// not while red has another pawn.
const EndingCase kEndingCases[] = {
    {"two moves a side without a capture",
     "3k5/9/9/9/9/9/9/9/9/R3K4 w",
     2,
     {"A0-A1", "D9-D8", "A1-A2", "D8-D9"},
     "Both draw: move limit."},
    {"no limit", "3k5/9/9/9/9/9/9/9/9/R3K4 w", 0, {"A0-A1", "D9-D8", "A1-A2", "D8-D9"}, nullptr},
    {"checks count like any move",
     "4k4/9/9/9/9/9/9/9/9/R2K5 w",
     2,
     {"A0-A9", "E9-E8", "A9-A8", "E8-E7"},
     "Both draw: move limit."},
    {"a capture starts the count again",
     "3k5/9/9/9/9/9/9/p8/9/R3K4 w",
     2,
     {"A0-A1", "D9-D8", "A1-A2", "D8-D9", "A2-A3", "D9-D8"},
     nullptr},
    {"and the count runs on from it",
     "3k5/9/9/9/9/9/9/p8/9/R3K4 w",
     2,
     {"A0-A1", "D9-D8", "A1-A2", "D8-D9", "A2-A3", "D9-D8", "A3-A4"},
     "Both draw: move limit."},
    {"the last piece that could cross the river is taken",
     "4k4/4a4/3P5/9/9/9/9/9/9/3K5 b",
     0,
     {"E8-D7"},
     "Both draw: no attackers."},
    {"a pawn is left", "4k4/4a4/3P5/9/P8/9/9/9/9/3K5 b", 0, {"E8-D7"}, nullptr},
};

TEST(Endings, MoveLimitAndNoAttackersLeft) {
  for (const EndingCase& c : kEndingCases) {
    const auto start = Position::FromFen(c.fen);
    ASSERT_TRUE(start) << c.what;
    Game game(60'000, 0, 0, *start);
    game.SetRules({RepetitionRule::kAsian, c.move_limit});
    for (const char* move : c.moves) {
      ASSERT_FALSE(game.Over()) << c.what << ": over before " << move;
      ASSERT_TRUE(game.Play(M(move), 1)) << c.what << ": " << move;
    }
    // A game still going on has no result to read, and a null expected text cannot be compared as
    // a string, so both sides use the same placeholder.
    EXPECT_EQ(game.Over() ? ResultText(*game.Result()) : "(goes on)",
              c.result ? c.result : "(goes on)")
        << c.what;
  }
}

// The count is the moves since the last capture, so a game replayed from its moves (taken up
// again) counts on where it stood, and a takeback counts back.
TEST(Endings, TheCountComesFromTheMoves) {
  Game game(60'000, 0, 0, *Position::FromFen("3k5/9/9/9/9/9/9/p8/9/R3K4 w"));
  for (const char* move : {"A0-A1", "D9-D8", "A1-A2", "D8-D9", "A2-A3"})
    ASSERT_TRUE(game.Play(M(move), 1));
  // The third ply, A1-A2, takes the pawn; D8-D9 and A2-A3 follow it.
  EXPECT_EQ(game.PliesWithoutCapture(), 2);
  ASSERT_TRUE(game.TakeBack(1));
  ASSERT_TRUE(game.TakeBack(1));
  // With those two taken back the capture is the last move, so the count is 0.
  EXPECT_EQ(game.PliesWithoutCapture(), 0);
  ASSERT_TRUE(game.TakeBack(1));
  // Taking back the capture itself brings back the count from before it, the two plies A0-A1 and
  // D9-D8. A counter that was merely reset by captures could not do this.
  EXPECT_EQ(game.PliesWithoutCapture(), 2);
}

// The positions stand as after red's move, with black to move, while the capture tried is red's.
// The last two fields are looked at only if the capture is an attack. They are separate because
// protection alone does not settle a chase: a rook on an unprotected rook is none, a horse on a
// protected rook is one.
struct AttackCase {
  const char* what;
  const char* fen;
  const char* capture;
  bool attack;      // among the captures that could be made at once
  bool protected_;  // the piece taken could be taken back (attacks only)
  bool chase;
};

// Three rows turn on what a move uncovers. The rook on E7 cannot take back on A7, since it shields
// its king on E9 from the rook on E3. The cannon on E3 cannot take on A3, since the kings would
// face each other on the E file. In the last row the horse on E2 reaches C1, but leaving the file
// would do the same, so the pawn is unprotected.
const AttackCase kAttackCases[] = {
    {"rook on an unprotected cannon", "3k5/9/c8/9/9/9/R8/9/9/4K4 b", "A3-A7", true, false, true},
    {"rook on a horse a rook protects", "3k5/9/n7r/9/9/9/R8/9/9/4K4 b", "A3-A7", true, true, false},
    {"the protector pinned", "4k4/9/n3r4/9/9/9/R3R4/9/9/4K4 b", "A3-A7", true, false, true},
    {"a horse blocked at its leg", "3k5/9/r7r/1nN6/9/9/9/9/9/4K4 b", "C6-A7", false, false, false},
    {"horse on a protected rook", "3k5/9/r7r/2N6/9/9/9/9/9/4K4 b", "C6-A7", true, true, true},
    {"cannon without a screen", "3k5/9/r7r/9/9/9/C8/9/9/4K4 b", "A3-A7", false, false, false},
    {"cannon over a screen on a protected rook", "3k5/9/r7r/9/9/n8/C8/9/9/4K4 b", "A3-A7", true,
     true, true},
    {"rook on a rook", "3k5/9/r8/9/9/9/R8/9/9/4K4 b", "A3-A7", true, false, false},
    {"pawn over the river on a cannon", "3k5/9/c8/P8/9/9/9/9/9/4K4 b", "A6-A7", true, false, false},
    {"rook on a pawn in its own half", "3k5/9/9/p8/9/9/R8/9/9/4K4 b", "A3-A6", true, false, false},
    {"rook on a pawn over the river", "3k5/9/9/9/9/p8/R8/9/9/4K4 b", "A3-A4", true, false, true},
    {"king on a horse", "5k3/9/9/9/9/9/9/9/4n4/4K4 b", "E0-E1", true, false, false},
    {"the king's capture would face the other king", "4k4/9/9/9/9/9/9/9/4n4/4K4 b", "E0-E1", false,
     false, false},
    {"the kings would face", "4k4/9/9/9/9/9/r1p1C4/2p6/9/4K4 b", "E3-A3", false, false, false},
    {"a protector whose recapture would face the kings", "4k4/9/9/9/9/9/9/4n4/R1p6/4K4 b", "A1-C1",
     true, false, true},
};

TEST(Chase, AttacksProtectionAndChasesByKind) {
  for (const AttackCase& c : kAttackCases) {
    const auto pos = Position::FromFen(c.fen);
    ASSERT_TRUE(pos) << c.what;
    const Move capture = M(c.capture);
    MoveList attacks;
    // Attacks is given the square of the piece under attack and collects the captures that land
    // there, so the listed capture is searched for among them.
    Attacks(*pos, capture.to, attacks);
    const bool attack = std::find(attacks.begin(), attacks.end(), capture) != attacks.end();
    EXPECT_EQ(attack, c.attack) << c.what;
    // Protected and IsChase are asked only about captures that can be made.
    if (!attack) continue;
    EXPECT_EQ(Protected(*pos, capture), c.protected_) << c.what;
    EXPECT_EQ(IsChase(*pos, capture), c.chase) << c.what;
  }
}

// The naive reading: every from-point tried by the plain rules of tests/server/naive_rules.h,
// with the capturer's side to move; taken back when any point can legally reach it again.
bool NaiveAttacks(NaiveBoard board, bool red, int r1, int f1, int r2, int f2) {
  // The naive rules judge moves for the side to move, so the turn is handed to the capturer,
  // whoever is to move in the position. The board is a copy and the caller's stays as it was.
  board.red_to_move = red;
  return NaiveIsLegal(board, r1, f1, r2, f2);
}

bool NaiveProtected(NaiveBoard board, int r1, int f1, int r2, int f2) {
  // The defender's colour must be read before the capture overwrites the piece.
  const bool defender_red = NaiveIsRed(board.cell[r2][f2]);
  // The capture is really made on the copy, as the emptied from-point can open a line or free a
  // horse's leg, and so decide whether a recapture is possible.
  board.cell[r2][f2] = board.cell[r1][f1];
  board.cell[r1][f1] = 0;
  board.red_to_move = defender_red;
  for (int r = 0; r < 10; ++r)
    for (int f = 0; f < 9; ++f)
      if (NaiveIsLegal(board, r, f, r2, f2)) return true;
  return false;
}

// Positions of games played at random from the start, captures often preferred so that the
// board thins out.
std::vector<Position> RandomPositions(int games, uint32_t seed) {
  // A fixed seed makes the same games on each run, so a failure can be repeated.
  std::mt19937 random(seed);
  std::vector<Position> positions;
  for (int g = 0; g < games; ++g) {
    Position pos = Position::Initial();
    // Between 20 and 159 plies, unless a side runs out of legal moves first.
    const int plies = 20 + static_cast<int>(random() % 140);
    for (int ply = 0; ply < plies; ++ply) {
      MoveList legal;
      pos.LegalMoves(legal);
      if (legal.Size() == 0) break;
      Move m = legal[static_cast<int>(random() % static_cast<uint32_t>(legal.Size()))];
      // On about half the plies the last capture in the list replaces the random move; without a
      // capture the random move stands.
      if (random() % 2)
        for (Move capture : legal)
          if (pos.At(capture.to) != kEmpty) m = capture;
      UndoInfo undo;
      pos.Make(m, undo);
      // A position is kept after every tenth ply, so a full game of 20 plies gives 2 and one of
      // 159 gives 15.
      if (ply % 10 == 9) positions.push_back(pos);
    }
  }
  return positions;
}

TEST(Chase, AttacksAndProtectionAgreeWithTryingEveryCapture) {
  int attacks_seen = 0, protected_seen = 0;
  for (const Position& pos : RandomPositions(40, 20270104)) {
    const NaiveBoard board = ToNaive(pos);
    for (int r2 = 0; r2 < kRows; ++r2) {
      for (int f2 = 0; f2 < kFiles; ++f2) {
        const Square target = MakeSquare(f2, r2);
        const Piece victim = pos.At(target);
        // Kings are left out as victims: an attack on a king is a check, not a chase.
        if (!IsPiece(victim) || KindOf(victim) == Kind::kKing) continue;
        // The capturer is the side opposite the victim, so both colours are tried in each position
        // whoever is to move.
        const bool red = SideOf(victim) == Side::kBlack;
        MoveList attacks;
        Attacks(pos, target, attacks);
        for (int r1 = 0; r1 < kRows; ++r1) {
          for (int f1 = 0; f1 < kFiles; ++f1) {
            const Move capture{MakeSquare(f1, r1), target};
            const bool naive = NaiveAttacks(board, red, r1, f1, r2, f2);
            const bool found = std::find(attacks.begin(), attacks.end(), capture) != attacks.end();
            // Every from-point is compared, the empty ones and the victim's own side included, so
            // a capture too many in the list fails as well as a missing one.
            ASSERT_EQ(found, naive) << pos.Fen() << " " << MoveText(capture);
            if (!found) continue;
            ++attacks_seen;
            const bool naive_protected = NaiveProtected(board, r1, f1, r2, f2);
            // The bool adds 1 for a protected victim and 0 otherwise.
            protected_seen += naive_protected;
            ASSERT_EQ(Protected(pos, capture), naive_protected)
                << pos.Fen() << " " << MoveText(capture);
          }
        }
      }
    }
  }
  // The sample is worth something only if it holds both kinds.
  EXPECT_GT(attacks_seen, 200);
  EXPECT_GT(protected_seen, 50);
  // At least one attack must have met an unprotected piece, or a Protected that always said yes
  // would pass.
  EXPECT_LT(protected_seen, attacks_seen);
}

}  // namespace
}  // namespace qsrv
