// Saving followed games as PGN, read back by the server's reader: a long game's record, and games
// followed through the parser ending in each of the ways a game ends, replayed by the server's
// rules; a file that cannot be written is told once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/pgn_log.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "stored_game_support.h"
#include "tests/game/tracking_test_support.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tracking_test::TrackingTest;

TEST(PgnRecord, LongGameIsCutInto80ColumnLinesAndReadsBackWhole) {
  const stored_game_test::StoredMoves stored = stored_game_test::LongestStoredGame();
  core::PgnGame g{"2026.12.23", "red", "black", 0, 0, {}};
  for (const std::string& m : stored.moves) g.moves.push_back(*core::IccsMove(m.c_str()));
  const std::string text = core::PgnRecord(g, "*");
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    EXPECT_NE(text[start], ' ');
  }
  EXPECT_EQ(text.find(". \n"), std::string::npos) << "a move number apart from its move";
  const qsrv::PgnReport back = qsrv::ReadPgn(text);
  ASSERT_EQ(back.games.size(), 1u);
  ASSERT_EQ(back.games[0].moves.size(), stored.moves.size());
  for (size_t i = 0; i < stored.moves.size(); ++i)
    EXPECT_EQ(qsrv::MoveText(back.games[0].moves[i]), stored.moves[i]);
}

class PgnLogTest : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    pgn_ = dir_ / "games.pgn";
    StartPgnLog(pgn_.string());
    stored_ = stored_game_test::LongestStoredGame();
    ASSERT_GT(stored_.moves.size(), 60u);
    pBell = Mute;
    comm_y = 0;
  }
  void TearDown() override {
    StopPgnLog();
    TrackingTest::TearDown();
  }

  static void Parse(const std::string& line) { LineParse(line.c_str()); }
  static std::string MoveLine(int game, size_t number, const std::string& text) {
    return "Game " + std::to_string(game) + " red - black " + std::to_string(number) + " " + text +
           " 800 800";
  }
  static std::string ReplayLine(size_t number, const std::string& text) {
    return "(" + std::to_string(number) + ") " + text;
  }
  std::string Saved() const {
    std::ifstream file(pgn_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The Result tag of each record, in order.
  std::vector<std::string> Results() const {
    const std::string text = Saved();
    std::vector<std::string> out;
    const std::regex tag("\\[Result \"([^\"]*)\"\\]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag);
         it != std::sregex_iterator(); ++it)
      out.push_back((*it)[1]);
    return out;
  }
  static std::vector<std::string> MoveTexts(const qsrv::StoredGame& g) {
    std::vector<std::string> out;
    for (qsrv::Move m : g.moves) out.push_back(qsrv::MoveText(m));
    return out;
  }

  test_support::ScratchDir scratch_{"xjpgn"};
  const fs::path& dir_ = scratch_.path();
  fs::path pgn_;
  stored_game_test::StoredMoves stored_;
};

TEST_F(PgnLogTest, GameFollowedToItsResultReplaysToTheFinalPositionShown) {
  // Observed after half the game: the moves so far as replay lines, the rest as move lines with a
  // move taken back and made again.
  const std::vector<std::string>& moves = stored_.moves;
  const size_t half = moves.size() / 2;
  Parse("observe: Game 12 red - black added to observation list. " + std::to_string(half) + " " +
        moves[half - 1] + " 900 800 10 1650 1720");
  for (size_t i = 0; i < half; ++i) Parse(ReplayLine(i + 1, moves[i]));
  for (size_t i = half; i < moves.size(); ++i) {
    Parse(MoveLine(12, i + 1, moves[i]));
    if (i == half + 5) {
      Parse(MoveLine(12, i + 2, "undo"));
      Parse(MoveLine(12, i + 1, moves[i]));
    }
  }
  EXPECT_TRUE(Saved().empty()) << "written before the game ended";
  Parse("Game 12 red - black Red wins by checkmate.");

  const qsrv::PgnReport report = qsrv::ReadPgn(Saved());
  EXPECT_EQ(report.rejected, 0);
  ASSERT_EQ(report.games.size(), 1u);
  EXPECT_EQ(MoveTexts(report.games[0]), moves);
  EXPECT_EQ(report.games[0].event, "xjclient");
  EXPECT_EQ(report.games[0].red, "red");
  EXPECT_EQ(report.games[0].black, "black");
  EXPECT_EQ(Results(), std::vector<std::string>{"1-0"});
  for (const char* tag : {"[RedElo \"1650\"]\n", "[BlackElo \"1720\"]\n", "[Format \"ICCS\"]\n"})
    EXPECT_NE(Saved().find(tag), std::string::npos) << tag;
  EXPECT_TRUE(std::regex_search(Saved(), std::regex("\\[Date \"\\d{4}\\.\\d\\d\\.\\d\\d\"\\]\n")));

  // Replayed by the server's rules from the initial position, the moves reach the board shown.
  qsrv::Position pos = qsrv::Position::Initial();
  for (qsrv::Move m : report.games[0].moves) {
    qsrv::UndoInfo undo;
    pos.Make(m, undo);
  }
  const Board replayed = stored_game_test::BoardOf(pos);
  EXPECT_EQ(std::memcmp(&replayed, &board, sizeof board), 0);
  ExpectBoardShows(replayed, 1);
}

TEST_F(PgnLogTest, EveryWayAGameEndsAppendsItsOwnRecord) {
  const std::vector<std::string>& m = stored_.moves;
  // Ended by its result, after a move taken back.
  Parse("Game 1 red - black created. 0 - 900 900 10 1650 1720");
  Parse(MoveLine(1, 1, m[0]));
  Parse(MoveLine(1, 2, m[1]));
  Parse(MoveLine(1, 3, "undo"));
  Parse("Game 1 red - black Black wins by resignation.");
  // Ended by another game in its place; a stored game looked at meanwhile is not its moves.
  Parse("Game 2 red - black created. 0 - 900 900 10 1650 1720");
  Parse(MoveLine(2, 1, m[0]));
  Parse("look: Game: LIU.HU.");
  Parse(ReplayLine(1, m[0]));
  Parse(ReplayLine(2, m[1]));
  look_game = 0;
  // Created again under the same number: the same game afresh, no record; then removed.
  Parse("Game 3 red - black created. 0 - 900 900 10 1650 1720");
  Parse(MoveLine(3, 1, m[0]));
  Parse("Game 3 red - black created. 0 - 900 900 10 1650 1720");
  Parse(MoveLine(3, 1, m[0]));
  Parse(MoveLine(3, 2, m[1]));
  Parse("observe: Game 3 red - black removed from observation list.");
  // Still followed when the program ends.
  Parse("observe: Game 4 red - black added to observation list. 1 " + m[0] +
        " 900 800 10 1650 1720");
  Parse(ReplayLine(1, m[0]));
  EXPECT_EQ(Results().size(), 3u);
  StopPgnLog();

  const qsrv::PgnReport report = qsrv::ReadPgn(Saved());
  EXPECT_EQ(report.rejected, 0);
  ASSERT_EQ(report.games.size(), 4u);
  const std::vector<std::string> one = {m[0]}, two = {m[0], m[1]};
  EXPECT_EQ(MoveTexts(report.games[0]), one);
  EXPECT_EQ(MoveTexts(report.games[1]), one);
  EXPECT_EQ(MoveTexts(report.games[2]), two);
  EXPECT_EQ(MoveTexts(report.games[3]), one);
  EXPECT_EQ(Results(), (std::vector<std::string>{"0-1", "*", "*", "*"}));
}

TEST_F(PgnLogTest, FileThatCannotBeWrittenIsToldOnceInTheServerPane) {
  const std::string path = (dir_ / "no such folder" / "games.pgn").string();
  StartPgnLog(path);
  const tracking_test::Pixels blank = tracking_test::Region(CommX1, CommY1, CommX2, CommY2);
  for (int game = 1; game <= 3; ++game) {
    Parse("Game " + std::to_string(game) + " red - black created. 0 - 900 900 10 1650 1720");
    Parse(MoveLine(game, 1, stored_.moves[0]));
    if (game < 3) Parse("Game " + std::to_string(game) + " red - black Red wins on time.");
  }
  const int16_t lines_used = comm_y;
  const tracking_test::Pixels shown = tracking_test::Region(CommX1, CommY1, CommX2, CommY2);
  // The game still followed at the end fails again, and is not told again.
  ::testing::internal::CaptureStderr();
  StopPgnLog();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(path));

  // What the pane shows is the one message, printed once on the pane as it was.
  tracking_test::Put(CommX1, CommY1, CommX2, CommY2, blank);
  const std::string told = "! cannot save the game in " + path + ": No such file or directory";
  comm_y = PrintLine(told.c_str(), 0);
  EXPECT_EQ(lines_used, comm_y);
  EXPECT_TRUE(shown == tracking_test::Region(CommX1, CommY1, CommX2, CommY2));

  // First failing at the end of the program, it is told on standard error.
  StartPgnLog(path);
  Parse("Game 5 red - black created. 0 - 900 900 10 1650 1720");
  ::testing::internal::CaptureStderr();
  StopPgnLog();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(told.substr(2)), std::string::npos);
}

// What may be the file: a file or nothing yet. A link, a folder or a FIFO is refused up front, and
// one put in the file's place later is refused when a record is written, never followed or waited
// on; the link's target stays as it was.
TEST_F(PgnLogTest, OnlyAFileIsWrittenNeverThroughALinkOrIntoAFifo) {
  const fs::path target = dir_ / "target.pgn";
  std::ofstream(target) << "kept\n";
  const fs::path link = dir_ / "link.pgn", fifo = dir_ / "fifo.pgn", folder = dir_ / "folder.pgn";
  fs::create_symlink(target, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(folder);
  EXPECT_EQ(core::CheckPgnFile(pgn_.string()), std::nullopt);
  const std::string cannot = "cannot save games in ";
  EXPECT_EQ(core::CheckPgnFile(link.string()),
            cannot + link.string() + ": a symbolic link, which is not followed");
  EXPECT_EQ(core::CheckPgnFile(fifo.string()),
            cannot + fifo.string() + ": a FIFO, not a regular file");
  EXPECT_EQ(core::CheckPgnFile(folder.string()),
            cannot + folder.string() + ": a folder, not a regular file");

  for (const fs::path& path : {link, fifo}) {
    StartPgnLog(path.string());
    Parse("Game 1 red - black created. 0 - 900 900 10 1650 1720");
    Parse("Game 1 red - black Red wins on time.");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(StopPgnLog());
    ::testing::internal::GetCapturedStderr();
  }
  std::ifstream in(target);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "kept\n");
  StartPgnLog(pgn_.string());
}

}  // namespace
