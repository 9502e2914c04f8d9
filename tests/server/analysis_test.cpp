// The analysis of a stored game: the report's texts, its keeping, and "analyze" in the server
// (a chariot left to be taken is a blunder, the report comes again at once and after a
// restart, and it is paged and fits the client's pane).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "analysis_fixture.h"
#include "server/analysis_report.h"
#include "server/engine/search.h"
#include "server/lines.h"
#include "server/rules/notation.h"
#include "server/text.h"
#include "tests/support/scratch_dir.h"

namespace qsrv {
namespace {

// Follows an analysis from single scores to the running server. The report tests feed scores,
// moves and verdicts to the text functions. The store tests open databases of two older schemas
// and look at what the upgrade leaves in them. The fixture tests play a short game, ask for its
// analysis and compare what users are sent, and the pool test checks in which order searches run.
// Verdicts link the parts: they are written as one text, kept under the game's id and read back
// when the report is asked for again.
TEST(AnalysisReport, EvaluationsFromRedsSide) {
  struct Case {
    int score;
    Side to_move;
    const char* text;
  };
  // A score is in hundredths of a pawn for the side to move, so black's 130 reads as -1.3 from
  // red's side. Mates are counted in plies below kMateScore and shown in moves: 5 plies are 3
  // moves, 3 plies are 2. At -kMateScore the side to move is already mated, which is "mate" for
  // red when black is to move.
  const Case cases[] = {
      {130, Side::kRed, "+1.3"},
      {130, Side::kBlack, "-1.3"},
      {-40, Side::kRed, "-0.4"},
      {0, Side::kBlack, "0.0"},
      {kMateScore - 5, Side::kRed, "mate in 3"},
      {kMateScore - 3, Side::kBlack, "mated in 2"},
      {-kMateScore, Side::kBlack, "mate"},
      {-kMateScore, Side::kRed, "mated"},
  };
  for (const Case& c : cases) EXPECT_EQ(EvaluationText(c.score, c.to_move), c.text) << c.score;
}

TEST(AnalysisReport, MarksByLossAndKeptTextReadsBack) {
  // The thresholds are inclusive: one point under the lowest earns no mark, the exact value earns
  // it.
  EXPECT_EQ(MarkFor(kInaccuracyLoss - 1), "");
  EXPECT_EQ(MarkFor(kInaccuracyLoss), "?!");
  EXPECT_EQ(MarkFor(kMistakeLoss), "?");
  EXPECT_EQ(MarkFor(kBlunderLoss), "??");

  // Two moves need three verdicts, one for each position before a move and one for the last
  // position, which has no best move.
  const std::vector<Move> moves = {*ParseMoveText("H2-E2"), *ParseMoveText("H9-G7")};
  // Red's move kept +0.2 of +0.3; black's gave away four pawns' worth.
  const std::vector<Verdict> verdicts = {
      {30, *ParseMoveText("H2-E2")}, {-20, *ParseMoveText("B9-C7")}, {420, {}}};
  EXPECT_EQ(LossOf(moves, verdicts, 0), 0);  // the engine's own choice
  // Both scores are from the side to move, so a loss is the sum of the verdicts around the move:
  // -20 + 420 = 400. The same sum for red's move would be 30 - 20 = 10, but the engine's own
  // choice counts as no loss.
  EXPECT_EQ(LossOf(moves, verdicts, 1), 400);
  EXPECT_EQ(MoveLines(moves, verdicts),
            (std::vector<std::string>{"1. C2.5 H2-E2 +0.2", "1... H8+7 H9-G7 +4.2 ?? best H2+3"}));
  EXPECT_EQ(VerdictsFromText(AnalysisText(verdicts), moves.size()), verdicts);
  // Three verdicts belong to two moves, so a text read for three moves is refused as a whole.
  EXPECT_EQ(VerdictsFromText(AnalysisText(verdicts), 3), std::nullopt);
  // The number of entries is right here; the score that is no number makes the text unreadable.
  EXPECT_EQ(VerdictsFromText("12:H2-E2 x:- 3:-", 2), std::nullopt);
  EXPECT_EQ(SummaryLines(moves, verdicts, "alice", "bob"),
            (std::vector<std::string>{"Red alice: loss 0.0, ?! 0, ? 0, ?? 0",
                                      "Black bob: loss 4.0, ?! 0, ? 0, ?? 1"}));
}

TEST(AnalysisReport, HeadingNamesTheEngineAsThePaneCanShowIt) {
  const std::string longest(kClientPaneWidth - kReportIndent, 'x');
  // An empty name stands for the built-in engine and a time of 0 for one not known, which is left
  // out. Control and non-ASCII bytes are dropped without a space in their place, outer blanks are
  // trimmed, and a name too long for a row is cut. If nothing is left of the name, the heading
  // still says that the engine was an outside one.
  const struct {
    std::string engine;
    int64_t position_ms;
    std::string by;  // what follows "by "
  } cases[] = {
      {"", 250, "the built-in engine at 250 ms a position"},
      {"", 0, "the built-in engine"},
      {"Fairy-Stockfish 11.1 LB 64", 100,
       "the outside engine Fairy-Stockfish 11.1 LB 64 at 100 ms a position"},
      {" Evil\x1b[2J\tEngine\xc3\xa9\r\n", 100,
       "the outside engine Evil[2JEngine at 100 ms a position"},
      {longest + "yyyy", 100, "the outside engine " + longest + " at 100 ms a position"},
      {"\x01\x02", 100, "an outside engine at 100 ms a position"},
  };
  for (const auto& c : cases) {
    const std::string heading =
        ReportHeading("game 3", "alice", "bob", c.engine, c.position_ms, 1, 2);
    EXPECT_EQ(heading, "Analysis of game 3, alice - bob, by " + c.by + ", page 1 of 2:");
    // In the pane the rows fit, and the longest name is not split.
    std::string rows;
    for (const std::string& row : WrapForPane(heading, kReportIndent)) {
      EXPECT_LE(row.size(), kClientPaneWidth) << row;
      // The bar between rows makes a name broken over two rows fail the search below.
      rows += row + "|";
    }
    if (c.engine.starts_with(longest)) {
      EXPECT_NE(rows.find(longest), std::string::npos) << rows;
    }
  }
}

// A database of the schema before analyses were kept gains their table and keeps its games.
TEST(AnalysisStore, AnOlderDatabaseIsBroughtUpToDate) {
  test_support::ScratchDir dir("qsrv-analysis-db");
  const std::string path = (dir / "old.db").string();
  int64_t id = 0;
  {
    // The database lives only in this block, so the file is closed before SQLite opens it
    // directly.
    auto opened = Database::Open(path);
    ASSERT_TRUE(opened) << opened.Failure().message;
    Database& db = **opened;
    auto added =
        db.AddLiveGame({0, "alice", "bob", 0, Side::kBlack, 60'000, 0, {}, 60'000, 60'000});
    ASSERT_TRUE(added);
    id = *added;
    ASSERT_TRUE(
        db.Finish(id, {*ParseMoveText("H2-E2")}, "qsrv game 1", "Red wins: black resigns.", {}));
    EXPECT_EQ(db.FindAnalysis(id), std::nullopt);
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // Table and version number go back together, so that the next opening finds a file in its
  // earlier state and has the upgrade to do.
  const std::string before =
      "DROP TABLE analyses; PRAGMA user_version = " + std::to_string(kClubSchemaVersion);
  ASSERT_EQ(sqlite3_exec(raw, before.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  auto opened = Database::Open(path);
  ASSERT_TRUE(opened) << opened.Failure().message;
  Database& db = **opened;
  EXPECT_EQ(db.CountFinished(), 1);
  // The name was stored in lower case, so this also checks that the lookup ignores case; her only
  // game is at offset 0.
  EXPECT_EQ(db.LastFinishedOffsetOf("ALICE"), 0);
  // Engine name and time come back with the verdicts, so the new table must have all three.
  const KeptAnalysis kept{"12:H2-E2 -3:-", "Some Engine 2", 150};
  ASSERT_TRUE(db.KeepAnalysis(id, kept));
  EXPECT_EQ(db.FindAnalysis(id), kept);
}

// One of the schema before the analyses named their engine: those kept were the built-in
// engine's, at a time not known.
TEST(AnalysisStore, AnalysesKeptBeforeTheirEngineWasAreTheBuiltInEngines) {
  test_support::ScratchDir dir("qsrv-analysis-db");
  const std::string path = (dir / "old.db").string();
  int64_t id = 0;
  {
    auto opened = Database::Open(path);
    ASSERT_TRUE(opened) << opened.Failure().message;
    auto added =
        (*opened)->AddLiveGame({0, "alice", "bob", 0, Side::kBlack, 60'000, 0, {}, 60'000, 60'000});
    ASSERT_TRUE(added);
    id = *added;
    ASSERT_TRUE((*opened)->Finish(id, {*ParseMoveText("H2-E2")}, "qsrv game 1",
                                  "Red wins: black resigns.", {}));
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // This older table has only the game's id and the text. The row is put in before the upgrade,
  // which has to carry it over and not just make an empty table.
  const std::string before =
      "DROP TABLE analyses; CREATE TABLE analyses (game_id INTEGER PRIMARY KEY REFERENCES games "
      "(id) ON DELETE CASCADE, analysis TEXT NOT NULL); INSERT INTO analyses VALUES (" +
      std::to_string(id) +
      ", '12:H2-E2 -3:-'); PRAGMA user_version = " + std::to_string(kAnalysisSchemaVersion);
  ASSERT_EQ(sqlite3_exec(raw, before.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  auto opened = Database::Open(path);
  ASSERT_TRUE(opened) << opened.Failure().message;
  // The empty name and the time 0 are what the heading shows as "the built-in engine" with no
  // time.
  EXPECT_EQ((*opened)->FindAnalysis(id), (KeptAnalysis{"12:H2-E2 -3:-", "", 0}));
}

TEST_F(AnalysisTest, ChariotLeftToBeTakenIsABlunderKeptAcrossARestart) {
  // The database is held outside the server, so what is kept in it outlasts the second Start
  // below.
  auto db = Database::InMemory();
  Start(Quick(), ReadPgn(BuiltInGames()).games, db.get());
  UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayTheLeftChariot(alice, bob);

  EXPECT_EQ(SayLines(bob, "analyze 2 1 1").front().substr(0, 6), "Usage:");
  Say(alice, "set client on");
  const std::vector<std::string> started = SayLines(alice, "analyze");
  ASSERT_FALSE(started.empty());
  // These words are fifteen characters long, and the game's number runs from there to the colon:
  // "Analysing game 1: " gives "1".
  EXPECT_TRUE(started[0].starts_with("Analysing game ")) << started[0];
  EXPECT_TRUE(SayLines(alice, "analyze")[0].starts_with("Your analysis of game ")) << "one a user";
  const auto report = Lines(WaitFor(alice, "2. R1.2 I1-H1"));
  std::string blunder;
  for (const std::string& line : report) {
    EXPECT_LE(line.size(), 42u) << line;
    if (line.starts_with("2. R1.2 I1-H1")) blunder = line;
  }
  EXPECT_NE(blunder.find(" ?? best "), std::string::npos) << blunder;
  // The game has four plies and the report ends with a line for each, so the last four lines are
  // the moves.
  std::vector<std::string> moves_part(report.end() - 4, report.end());
  EXPECT_TRUE(moves_part[0].starts_with("1. R1+1 I0-I1")) << moves_part[0];
  EXPECT_TRUE(moves_part[3].starts_with("2... C8+6 H7-H1")) << moves_part[3];

  // Asked again: at once, the same lines, before and after a restart.
  const std::string number = started[0].substr(15, started[0].find(':') - 15);
  const std::vector<std::string> again = SayLines(alice, "analyze " + number);
  EXPECT_EQ(std::vector<std::string>(again.end() - 4, again.end()), moves_part);
  Start(Quick(), ReadPgn(BuiltInGames()).games, db.get());
  // The new server knows no earlier user ids, so alice joins again. Without a number, "analyze"
  // takes her last finished game.
  alice = Join("alice");
  const std::vector<std::string> restarted = SayLines(alice, "analyze");
  ASSERT_GE(restarted.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(restarted.end() - 4, restarted.end()), moves_part);
}

TEST_F(AnalysisTest, RefusedDuringAGameAndStoppedWhenTheUserLeaves) {
  Start(Quick());
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  EXPECT_TRUE(SayLines(alice, "analyze")[0].starts_with("You have no finished game"));
  PlayEachOther(alice, bob);
  // Playing is enough to be refused, even with a number given.
  EXPECT_EQ(SayLines(alice, "analyze 1"), Text{"No analysis while you play or watch a game."});
  Say(alice, "resign");
  server_->TakeOutput(bob);
  // The analysis is open to the other player too, here the one who did not resign.
  EXPECT_TRUE(SayLines(bob, "analyze 1")[0].starts_with("Analysing game 1: "));
  server_->Disconnect(bob);
  // Stopping takes a moment, so the loop ticks the server for up to 50 rounds of 20 ms, about a
  // second, and ends early once nothing runs.
  for (int i = 0; i < 50 && engine_.Running(); ++i) {
    server_->Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(engine_.Running(), 0);
}

}  // namespace
}  // namespace qsrv

namespace qsrv {
namespace {

// On a pool of one, a game's search asked for after three analysis searches runs before all
// but the one already running.
TEST(AnalysisPool, AnalysesYieldToGames) {
  // With a single worker, searches run one after another and the results show the order in which
  // they were picked.
  EngineService engine([] {}, {1, {}, {}, 10'000});
  auto request = [](bool background) {
    const Position pos = Position::Initial();
    return SearchRequest{pos, {{pos.Hash(), false, Move{}}}, {},        150, false, "a",
                         1,   RepetitionRule::kAsian,        background};
  };
  for (uint64_t ticket = 1; ticket <= 3; ++ticket) engine.Start(ticket, request(true));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<uint64_t> started;
  // The game's search may be asked for only once ticket 1 is running; sent earlier, it could
  // overtake that one too and the order would be 9, 1, 2, 3.
  while (started.empty() && std::chrono::steady_clock::now() < deadline) {
    started = engine.TakeStarted();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(started, std::vector<uint64_t>{1});
  engine.Start(9, request(false));
  std::vector<uint64_t> order;
  while (order.size() < 4 && std::chrono::steady_clock::now() < deadline) {
    for (const EngineResult& r : engine.TakeResults()) order.push_back(r.ticket);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The running search is not cut short for the game: 9 passes only the waiting 2 and 3, which
  // keep their own order.
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 9, 2, 3}));
}

}  // namespace
}  // namespace qsrv
