// "analyze" with an outside engine: its scores make the report, which names it and is kept
// with its name (and shown so when asked again with another engine); an engine that fails on
// the way leaves the analysis to the built-in engine from the start; one stalled when the
// user leaves is stopped; and Fairy-Stockfish, an engine of its own, finds the blunder the
// built-in engine finds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis_fixture.h"
#include "base/text.h"
#include "server/lines.h"
#include "tests/server/fake_uci_engine.h"

namespace qsrv {
namespace {

using qsrv_test::kLeftChariotScript;

// The report the stand-in's script makes.
const std::vector<std::string> kScriptedReport = {
    "  Red alice: loss 4.1, ?! 0, ? 0, ?? 1",
    "  Black bob: loss 0.0, ?! 0, ? 0, ?? 0",
    "1. R1+1 I0-I1 +0.1",
    "1... H8+7 H9-G7 +0.3",
    "2. R1.2 I1-H1 -7.8 ?? best C2.5",
    "2... C8+6 H7-H1 -7.7",
};

class OutsideAnalysisTest : public AnalysisTest {
 protected:
  ~OutsideAnalysisTest() override { server_.reset(); }

  // A pool whose outside engine is the command (none: the built-in engine only).
  static std::unique_ptr<EngineService> Pool(std::vector<std::string> command) {
    return std::make_unique<EngineService>(
        [] {}, EngineSettings{2, std::move(command), {3000, 300}, 10'000});
  }

  // A new server on the database with the pool; alice and bob play the game; alice asks for
  // its analysis. Her game's number.
  std::string PlayAndAnalyse(Database& db, EngineService& engine) {
    StartOn(db, engine);
    alice_ = Join("alice");
    PlayTheLeftChariot(alice_, Join("bob"));
    const std::vector<std::string> started = SayLines(alice_, "analyze");
    EXPECT_FALSE(started.empty());
    if (started.empty()) return {};
    EXPECT_TRUE(started[0].starts_with("Analysing game ")) << started[0];
    return started[0].substr(15, started[0].find(':') - 15);
  }

  void StartOn(Database& db, EngineService& engine) {
    server_.reset();  // the last server goes before a pool it may use
    Start(Quick(), ReadPgn(BuiltInGames()).games, &db, &engine);
  }

  // The lines from the report's heading to the line of black's last move.
  std::vector<std::string> AwaitReport() {
    std::vector<std::string> lines = Lines(WaitFor(alice_, "2... C8+6 H7-H1"));
    for (auto it = lines.begin(); it != lines.end(); ++it)
      if (it->starts_with("Analysis of game ")) return {it, lines.end()};
    ADD_FAILURE() << "no heading";
    return lines;
  }

  UserId alice_ = 0;
};

std::vector<std::string> After(const std::vector<std::string>& lines, size_t first) {
  return {lines.begin() + std::min(first, lines.size()), lines.end()};
}

TEST_F(OutsideAnalysisTest, TheOutsideEnginesScoresMakeTheReportKeptWithItsName) {
  auto db = Database::InMemory();
  auto fake = Pool(qsrv_test::ScriptedFakeEngine("analysis", kLeftChariotScript));
  const std::string number = PlayAndAnalyse(*db, *fake);
  const std::vector<std::string> report = AwaitReport();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], "Analysis of game " + number +
                           ", alice - bob, by the outside engine Strict Fake 1.0 at 100 ms a "
                           "position, page 1 of 1:");
  EXPECT_EQ(After(report, 1), kScriptedReport);

  // Asked again on a server with the built-in engine only: the kept one, under its engine's
  // name and its time, even when the time is set otherwise now.
  ServerOptions slower = Quick();
  slower.analysis_ms = 300;
  server_.reset();
  Start(slower, ReadPgn(BuiltInGames()).games, db.get());
  alice_ = Join("alice");
  EXPECT_EQ(SayLines(alice_, "analyze " + number), report);
}

TEST_F(OutsideAnalysisTest, OneMadeByTheBuiltInEngineIsShownSoWithAnOutsideOne) {
  auto db = Database::InMemory();
  auto built_in = Pool({});
  const std::string number = PlayAndAnalyse(*db, *built_in);
  const std::vector<std::string> report = AwaitReport();
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report[0].find(", by the built-in engine at 100 ms a position,"), std::string::npos)
      << report[0];
  auto fake = Pool(qsrv_test::ScriptedFakeEngine("analysis_unused", kLeftChariotScript));
  StartOn(*db, *fake);
  alice_ = Join("alice");
  EXPECT_EQ(SayLines(alice_, "analyze " + number), report);
  EXPECT_EQ(fake->EngineProcesses(), 0) << "the engine was not asked";
}

// The engine lets the analysis down at its third position: the built-in engine makes all of
// it, the user told why, and it is kept as the built-in engine's.
TEST_F(OutsideAnalysisTest, AnEngineThatFailsOnTheWayLeavesItAllToTheBuiltInEngine) {
  const struct {
    const char* third;  // the stand-in's answer there
    const char* why;
  } cases[] = {
      {"die", "ended"},
      {"stall", "stopped answering"},
      {"bestmove h3e3", "gave no score"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.third);
    std::vector<std::string> script(kLeftChariotScript.begin(), kLeftChariotScript.begin() + 4);
    script.push_back(c.third);
    auto db = Database::InMemory();
    auto fake = Pool(qsrv_test::ScriptedFakeEngine("analysis_fails", script));
    const std::string number = PlayAndAnalyse(*db, *fake);
    const std::string seen = WaitFor(alice_, "2... C8+6 H7-H1");
    const std::string notice = "The engine \"Strict Fake 1.0\" " + std::string(c.why) +
                               "; the built-in engine analyses game " + number + " from the start.";
    EXPECT_NE(seen.find(notice), std::string::npos) << seen;
    std::vector<std::string> report;
    for (const std::string& line : Lines(seen))
      if (line.starts_with("Analysis of game ") || !report.empty()) report.push_back(line);
    ASSERT_EQ(report.size(), 7u) << seen;
    EXPECT_NE(report[0].find(", by the built-in engine at 100 ms a position,"), std::string::npos)
        << report[0];
    EXPECT_TRUE(report[5].starts_with(std::string(kLeftChariot) + " ")) << report[5];
    EXPECT_NE(report[5].find(" ?? best "), std::string::npos) << report[5];
    EXPECT_EQ(SayLines(alice_, "analyze " + number), report);
  }
}

TEST_F(OutsideAnalysisTest, AStalledEngineIsStoppedWhenTheUserLeaves) {
  auto db = Database::InMemory();
  auto fake = Pool(qsrv_test::ScriptedFakeEngine("analysis_left", {"stall"}));
  PlayAndAnalyse(*db, *fake);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fake->EngineProcesses() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fake->EngineProcesses(), 1);
  server_->Disconnect(alice_);
  while ((fake->Running() || fake->EngineProcesses()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(fake->Running(), 0);
  EXPECT_EQ(fake->EngineProcesses(), 0) << "an engine that did not stop is not kept";
}

// The mark of red's move that leaves the chariot, in a report of the engine's, which fits the
// client's pane.
TEST_F(OutsideAnalysisTest, FairyStockfishFindsTheBlunderTheBuiltInEngineFinds) {
  ASSERT_TRUE(std::filesystem::exists(XJ_FAIRY_STOCKFISH))
      << "fairy-stockfish is not installed; scripts/setup installs it";
  std::vector<std::string> marks;
  for (std::vector<std::string> command :
       {std::vector<std::string>{}, std::vector<std::string>{XJ_FAIRY_STOCKFISH}}) {
    SCOPED_TRACE(command.empty() ? "built-in" : "fairy-stockfish");
    auto db = Database::InMemory();
    auto pool = Pool(command);
    StartOn(*db, *pool);
    alice_ = Join("alice");
    PlayTheLeftChariot(alice_, Join("bob"));
    Say(alice_, "set client on");
    Say(alice_, "analyze");
    const std::vector<std::string> report = AwaitReport();
    std::string named, blunder;
    for (const std::string& line : report) {
      EXPECT_LE(line.size(), kClientPaneWidth) << line;
      if (line.find(command.empty() ? "the built-in engine" : "Fairy-Stockfish") !=
          std::string::npos)
        named = line;
      if (line.starts_with(std::string(kLeftChariot) + " ")) blunder = line;
    }
    EXPECT_FALSE(named.empty()) << "the report names its engine";
    const std::vector<std::string> words = base::Words(blunder);
    ASSERT_GE(words.size(), 5u) << blunder;
    marks.push_back(words[4]);
  }
  EXPECT_EQ(marks, (std::vector<std::string>{"??", "??"}));
}

}  // namespace
}  // namespace qsrv
