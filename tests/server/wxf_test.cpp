// Moves in the federation's notation: every kind of piece for both sides, and the tandem
// pieces (front and rear, three to five pawns on a file, tandem pawns on two files).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/rules/notation.h"
#include "server/rules/pgn.h"
#include "server/rules/position.h"
#include "server/rules/wxf.h"

namespace qsrv {
namespace {

struct WxfCase {
  const char* fen;
  const char* move;
  const char* wxf;
};

constexpr const char* kBlackStart = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR b";
constexpr const char* kRooks = "3k5/9/9/9/9/4R4/9/4R4/9/5K3 w";
constexpr const char* kBlackHorses = "4k4/9/9/2n6/9/2n6/9/9/9/3K5 b";
constexpr const char* kCannons = "4k4/9/9/9/1C7/9/9/1C7/9/3K5 w";
constexpr const char* kAdvisors = "3k5/9/9/9/9/9/9/3A5/9/3AK4 w";
constexpr const char* kThreePawns = "4k4/9/2P6/2P6/2P6/9/9/9/9/3K5 w";
constexpr const char* kFourPawns = "4k4/2P6/2P6/2P6/2P6/9/9/9/9/3K5 w";
constexpr const char* kFivePawns = "2P1k4/2P6/2P6/2P6/2P6/9/9/9/9/3K5 w";
constexpr const char* kTwoFiles = "4k4/9/2P6/2P3P2/2P3P2/9/9/9/9/3K5 w";
constexpr const char* kTwoFilesAndOne = "4k4/9/9/2P3P2/2P1P1P2/9/9/9/9/3K5 w";
constexpr const char* kBlackPawns = "3k5/9/9/9/9/4p4/4p4/9/9/4K4 b";
constexpr const char* kBlackTwoFiles = "3k5/9/9/9/9/2p3p2/2p3p2/9/9/4K4 b";

// Each expectation worked out by hand from the board, not from the code.
constexpr WxfCase kCases[] = {
    // Red from the start: files from red's right, so file H is 2 and file A is 9.
    {kInitialFen.data(), "H2-E2", "C2.5"},
    {kInitialFen.data(), "B2-B9", "C8+7"},
    {kInitialFen.data(), "H0-G2", "H2+3"},
    {kInitialFen.data(), "C0-E2", "E7+5"},
    {kInitialFen.data(), "F0-E1", "A4+5"},
    {kInitialFen.data(), "E0-E1", "K5+1"},
    {kInitialFen.data(), "A0-A2", "R9+2"},
    {kInitialFen.data(), "G3-G4", "P3+1"},
    // Black from the start: files from black's right, so file A is 1; forward is down.
    {kBlackStart, "H7-E7", "C8.5"},
    {kBlackStart, "B9-C7", "H2+3"},
    {kBlackStart, "G9-E7", "E7+5"},
    {kBlackStart, "D9-E8", "A4+5"},
    {kBlackStart, "E9-E8", "K5+1"},
    {kBlackStart, "A9-A7", "R1+2"},
    {kBlackStart, "E6-E5", "P5+1"},
    {"r3k4/9/9/9/9/9/9/9/9/3K5 b", "A9-C9", "R1.3"},
    {"3k5/9/r8/9/9/9/9/9/9/4K4 b", "A7-A9", "R1-2"},
    // Two of a kind on a file: front and rear in place of the file.
    {kRooks, "E4-E8", "R++4"},
    {kRooks, "E2-A2", "R-.9"},
    {kRooks, "E2-E3", "R-+1"},
    {kCannons, "B2-E2", "C-.5"},
    {kCannons, "B5-B8", "C++3"},
    {kBlackHorses, "C4-D2", "H++4"},
    {kBlackHorses, "C6-B8", "H--2"},
    // Advisors keep their file: only one of them can make each move.
    {kAdvisors, "D2-E1", "A6-5"},
    {kAdvisors, "D0-E1", "A6+5"},
    // Three pawns on a file: the middle one by its file.
    {kThreePawns, "C7-D7", "P+.6"},
    {kThreePawns, "C7-C8", "P++1"},
    {kThreePawns, "C6-D6", "P7.6"},
    {kThreePawns, "C5-D5", "P-.6"},
    // Four and five: the foremost and rearmost without the letter.
    {kFourPawns, "C8-D8", "++.6"},
    {kFourPawns, "C7-D7", "P+.6"},
    {kFourPawns, "C6-D6", "P-.6"},
    {kFourPawns, "C5-D5", "--.6"},
    {kFivePawns, "C9-D9", "++.6"},
    {kFivePawns, "C8-D8", "P+.6"},
    {kFivePawns, "C7-D7", "P7.6"},
    {kFivePawns, "C6-D6", "P-.6"},
    {kFivePawns, "C5-D5", "--.6"},
    // Tandem pawns on two files: the file first, then the place on it.
    {kTwoFiles, "C7-D7", "7+.6"},
    {kTwoFiles, "C6-D6", "77.6"},
    {kTwoFiles, "C5-D5", "7-.6"},
    {kTwoFiles, "G6-F6", "3+.4"},
    {kTwoFiles, "G5-H5", "3-.2"},
    {kTwoFilesAndOne, "C6-C7", "7++1"},
    {kTwoFilesAndOne, "E5-E6", "P5+1"},
    // Black's tandem pawns: black's front is the lower row.
    {kBlackPawns, "E3-E2", "P++1"},
    {kBlackPawns, "E4-D4", "P-.4"},
    {kBlackTwoFiles, "C3-D3", "3+.4"},
    {kBlackTwoFiles, "G4-F4", "7-.6"},
};

TEST(Wxf, KnownMovesOfEveryKindBothSidesAndTandems) {
  for (const WxfCase& c : kCases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.move);
    std::string error;
    auto pos = Position::FromFen(c.fen, error);
    ASSERT_TRUE(pos) << error;
    const auto move = ParseMoveText(c.move);
    ASSERT_TRUE(move);
    ASSERT_TRUE(pos->IsLegal(*move));
    EXPECT_EQ(WxfText(*pos, *move), c.wxf);
  }
}

// No two legal moves of a position read the same: the notation names each move once.
TEST(Wxf, NoTwoMovesOfAPositionReadAlike) {
  for (const WxfCase& c : kCases) {
    SCOPED_TRACE(c.fen);
    auto pos = Position::FromFen(c.fen);
    ASSERT_TRUE(pos);
    MoveList moves;
    pos->LegalMoves(moves);
    std::set<std::string> texts;
    for (Move m : moves) texts.insert(WxfText(*pos, m));
    EXPECT_EQ(static_cast<int>(texts.size()), moves.Size());
  }
}

}  // namespace
}  // namespace qsrv

namespace qsrv {
namespace {

// The PGN written keeps the coordinates readers rely on, with the WXF text as a comment.
TEST(Wxf, WrittenPgnReadsBackWithTheWxfBesideEachMove) {
  const StoredGame opening{"qsrv game 7",
                           "alice",
                           "bob",
                           {*ParseMoveText("H2-E2"), *ParseMoveText("H9-G7")},
                           "Red wins: black resigns."};
  const std::string text = WritePgn(opening);
  EXPECT_NE(text.find("\n1. H2-E2 {C2.5} H9-G7 {H8+7} *\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Termination \"Red wins: black resigns.\"]"), std::string::npos);
  for (const StoredGame& game : ReadPgn(BuiltInGames()).games) {
    const PgnReport again = ReadPgn(WritePgn(game));
    ASSERT_EQ(again.games.size(), 1u);
    EXPECT_EQ(again.games[0].moves, game.moves) << game.event;
    EXPECT_EQ(again.games[0].red, game.red);
    EXPECT_EQ(again.games[0].event, game.event);
  }
}

}  // namespace
}  // namespace qsrv
