// The outside engine and the search pool: squares translated both ways, commands split into
// words, child processes killed and reaped, a real Fairy-Stockfish asked for moves (and told
// to stop), what a strict engine is sent, every way a stand-in engine can fail, and the
// pool: its bound on searches at once, its turns, the room it keeps for short searches, and
// its engine processes stopped when idle.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "server/analysis_report.h"
#include "server/engine/child_process.h"
#include "server/engine/engine_service.h"
#include "server/engine/uci_engine.h"
#include "server/rules/notation.h"
#include "tests/server/fake_uci_engine.h"

namespace qsrv {
namespace {

using qsrv_test::FakeEngine;
using qsrv_test::StrictFakeEngine;

std::vector<std::string> FairyStockfish() {
  EXPECT_TRUE(std::filesystem::exists(XJ_FAIRY_STOCKFISH))
      << "fairy-stockfish is not installed; scripts/setup installs it";
  return {XJ_FAIRY_STOCKFISH};
}

Move M(std::string_view text) {
  return *ParseMoveText(text);
}

TEST(UciMoves, TranslateBothWays) {
  const struct {
    const char* server;
    const char* uci;
  } cases[] = {{"H2-E2", "h3e3"}, {"B9-C7", "b10c8"}, {"A0-A9", "a1a10"}, {"I9-I8", "i10i9"}};
  for (const auto& c : cases) {
    EXPECT_EQ(UciMoveText(M(c.server)), c.uci);
    const auto parsed = ParseUciMove(c.uci);
    ASSERT_TRUE(parsed) << c.uci;
    EXPECT_EQ(MoveText(*parsed), c.server);
  }
  for (const char* bad : {"", "(none)", "h0e3", "j1a1", "h11a1", "h3e3q", "h3h3", "h03e3", "h3",
                          "a10a11", "H3E3", "0000"})
    EXPECT_FALSE(ParseUciMove(bad)) << bad;
}

TEST(ChildProcesses, CommandsSplitOnBlanksWithoutAShell) {
  const struct {
    const char* command;
    std::vector<std::string> words;
  } cases[] = {
      {"fairy-stockfish", {"fairy-stockfish"}},
      {"  /usr/games/fairy-stockfish\t-x  'a b'  ",
       {"/usr/games/fairy-stockfish", "-x", "'a", "b'"}},
      {"prog; rm -rf /", {"prog;", "rm", "-rf", "/"}},
      {" \t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommand(c.command), c.words) << c.command;
}

bool Gone(pid_t pid) {
  // Gone means reaped, or at least dead: a zombie of someone else's waits for its parent.
  for (int i = 0; i < 200; ++i) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string skip, state;
    stat >> skip >> skip >> state;
    if (state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ChildProcesses, KilledWithWhatTheyStartedAndReaped) {
  std::string error;
  EXPECT_FALSE(ChildProcess::Spawn({"/no/such/program"}, error));
  EXPECT_EQ(error, "No such file or directory");

  // A program that ignores the end of its input and has a child of its own.
  auto child = ChildProcess::Spawn({"sh", "-c", "sleep 1000 & echo $!; wait"}, error);
  ASSERT_TRUE(child) << error;
  std::string line;
  ASSERT_EQ(child->ReadLine(line, ChildProcess::Clock::now() + std::chrono::seconds(5)),
            ChildProcess::ReadStatus::kLine);
  const pid_t grandchild = std::stoi(line);
  const pid_t pid = child->Pid();
  const auto before = std::chrono::steady_clock::now();
  child.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  // Reaped: no zombie of ours is left either.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_TRUE(Gone(grandchild));
}

TEST(UciEngines, FairyStockfishPlaysLegalMovesAndStopsWhenTold) {
  std::string failure;
  auto engine = UciEngine::Start(FairyStockfish(), {}, {}, failure);
  ASSERT_TRUE(engine) << failure;
  // From the start, then after moves sent as the game's history.
  Position pos = Position::Initial();
  std::vector<Move> moves;
  for (int ply = 0; ply < 6; ++ply) {
    const UciAnswer answer = engine->BestMove(pos, moves, {50}, {});
    ASSERT_TRUE(answer.move) << answer.failure;
    ASSERT_TRUE(pos.IsLegal(*answer.move)) << MoveText(*answer.move);
    UndoInfo undo;
    pos.Make(*answer.move, undo);
    moves.push_back(*answer.move);
  }
  // A position reached some other way is sent as it stands.
  auto black_to_mate = Position::FromFen("3k5/9/9/9/9/9/9/9/9/4KR3 b");
  ASSERT_TRUE(black_to_mate);
  const UciAnswer escape = engine->BestMove(*black_to_mate, moves, {50}, {});
  ASSERT_TRUE(escape.move) << escape.failure;
  EXPECT_TRUE(black_to_mate->IsLegal(*escape.move));

  // A long search cut short answers at once, and the engine still serves.
  std::stop_source stop;
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  const auto before = std::chrono::steady_clock::now();
  const UciAnswer cut = engine->BestMove(pos, moves, {20'000}, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_TRUE(cut.cancelled);
  EXPECT_EQ(cut.failure, "");
  EXPECT_TRUE(engine->BestMove(pos, moves, {50}, {}).move);
}

TEST(UciEngines, AStrictEngineIsSentStartposOrAWholeFenAndOnlyItsOwnOptions) {
  // Each position as it is sent: from the start by its moves, any other in six fields.
  const std::vector<Move> opening = {M("H2-E2"), M("H9-G7")};
  Position after = Position::Initial();
  for (Move m : opening) {
    UndoInfo undo;
    after.Make(m, undo);
  }
  auto lone_kings = Position::FromFen("3k5/9/9/9/9/9/9/9/9/4KR3 b");
  ASSERT_TRUE(lone_kings);
  const struct {
    Position pos;
    std::vector<Move> moves;
    std::string command;
  } positions[] = {
      {Position::Initial(), {}, "position startpos"},
      {after, opening, "position startpos moves h3e3 h10g8"},
      {*lone_kings, opening, "position fen 3k5/9/9/9/9/9/9/9/9/4KR3 b - - 0 1"},
      {*lone_kings, {}, "position fen 3k5/9/9/9/9/9/9/9/9/4KR3 b - - 0 1"},
  };
  for (const auto& c : positions) EXPECT_EQ(UciPositionCommand(c.pos, c.moves), c.command);

  // A strict engine, which ends at an option it did not offer and never answers a FEN cut
  // short, answers in a game from the start and in a position sent as it stands.
  std::string failure;
  auto engine = UciEngine::Start(StrictFakeEngine("h10g8"), {}, {}, failure);
  ASSERT_TRUE(engine) << failure;
  EXPECT_EQ(engine->Name(), "Strict Fake 1.0");
  Position red_moved = Position::Initial();
  UndoInfo undo;
  red_moved.Make(M("H2-E2"), undo);
  for (const std::vector<Move>& moves : {std::vector<Move>{M("H2-E2")}, std::vector<Move>{}}) {
    const UciAnswer answer = engine->BestMove(red_moved, moves, {50}, {});
    ASSERT_TRUE(answer.move) << answer.failure;
    EXPECT_EQ(MoveText(*answer.move), "H9-G7");
  }
  // One that does not say its name has none.
  auto nameless = UciEngine::Start(FakeEngine("h3e3"), {}, {}, failure);
  ASSERT_TRUE(nameless) << failure;
  EXPECT_EQ(nameless->Name(), "");
}

TEST(UciEngines, EveryFailureIsAReasonNeverAMove) {
  const UciTimeouts quick{500, 300};
  // Engines that cannot be set up.
  const struct {
    std::vector<std::string> command;
    std::string failure;
  } starts[] = {
      {{"/no/such/engine"}, "could not be started (No such file or directory)"},
      {{"false"}, "ended"},
      {{"sleep", "1000"}, "stopped answering"},
      {{"cat"}, "stopped answering"},  // it answers, but never "uciok"
      {FakeEngine("chess-only"), "does not offer xiangqi (no UCI_Variant xiangqi)"},
  };
  for (const auto& c : starts) {
    std::string failure;
    EXPECT_FALSE(UciEngine::Start(c.command, quick, {}, failure)) << c.command[0];
    EXPECT_EQ(failure, c.failure) << c.command[0];
  }
  // Engines that start but answer badly (the pawn on a4 blocks a1a5).
  const struct {
    std::string answer;
    std::string failure;
  } answers[] = {
      {"a1a5", "answered with an illegal move, a1a5 (A0-A4)"},
      {"hello", "answered \"hello\", not a move"},
      {"(none)", "answered \"(none)\", not a move"},
      {"die", "ended"},
      {"stall", "stopped answering"},
      {"h3e3", ""},
  };
  for (const auto& c : answers) {
    std::string failure;
    auto engine = UciEngine::Start(FakeEngine(c.answer), quick, {}, failure);
    ASSERT_TRUE(engine) << failure;
    const UciAnswer answer = engine->BestMove(Position::Initial(), {}, {10}, {});
    EXPECT_EQ(answer.failure, c.failure) << c.answer;
    EXPECT_EQ(answer.move.has_value(), c.failure.empty()) << c.answer;
  }
}

// Moves of the server's notation, one after another.
std::vector<Move> Ms(std::initializer_list<const char*> texts) {
  std::vector<Move> moves;
  for (const char* text : texts) moves.push_back(M(text));
  return moves;
}

TEST(UciInfoLines, ScoresForTheSideToMoveAndOddLinesPassedOver) {
  // The score as the report shows it from red's side, red to move.
  const struct {
    const char* line;
    const char* shown;  // nullptr: the line gives nothing
    bool bound = false;
    int depth = -1;
    std::vector<Move> pv = {};
  } cases[] = {
      {"info depth 12 seldepth 17 multipv 1 score cp 806 nodes 59740 time 130 pv h8h2 a1a2", "+8.1",
       false, 12, Ms({"H7-H1", "A0-A1"})},
      {"info depth 5 score cp -40", "-0.4", false, 5},
      {"info depth 9 score mate 3 pv h3e3", "mate in 3", false, 9, Ms({"H2-E2"})},
      {"info depth 9 score mate -2", "mated in 2", false, 9},
      {"info score mate 0", "mated"},
      {"info depth 7 score cp 120 lowerbound nodes 5", "+1.2", true, 7},
      {"info depth 7 score cp -120 upperbound", "-1.2", true, 7},
      {"info score cp 99999", "+200.0"},  // a great advantage, but no mate
      {"info depth 6 score cp 10 pv h3e3 zz a1a2", "+0.1", false, 6, Ms({"H2-E2"})},
      {"info  depth 3\tscore  cp 7", "+0.1", false, 3},
      {"info depth 3 multipv 2 score cp 50", nullptr},
      {"info depth 3 multipv x score cp 50", nullptr},
      {"info string score cp 50", nullptr},
      {"info depth 4 currmove h3e3 currmovenumber 1", nullptr},
      {"info depth x score cp 5", nullptr},
      {"info depth -1 score cp 5", nullptr},
      {"info score cp", nullptr},
      {"info score", nullptr},
      {"info score cp 12abc", nullptr},
      {"info score cp 99999999999999999999", nullptr},
      {"info score upperbound cp 5", nullptr},
      {"info score mate 9999", nullptr},
      {"info score mate -2147483648", nullptr},
      {"info score centipawns 5", nullptr},
      {"infos score cp 5", nullptr},
      {"bestmove h3e3", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto info = ParseUciInfo(c.line);
    ASSERT_EQ(info.has_value(), c.shown != nullptr) << c.line;
    if (!info) continue;
    EXPECT_EQ(EvaluationText(info->score, Side::kRed), c.shown) << c.line;
    EXPECT_EQ(info->bound, c.bound) << c.line;
    EXPECT_EQ(info->depth, c.depth) << c.line;
    EXPECT_EQ(info->pv, c.pv) << c.line;
  }
}

// Each search of the stand-in answered by a block of info lines: the score the answer carries
// is that of the last line of the deepest depth searched through, as the report shows it from
// red's side; a block with no score gives none.
TEST(UciInfoLines, TheLastScoreOfTheDeepestDepthSearchedThroughWins) {
  const struct {
    std::vector<const char*> moves;  // to the position searched
    std::vector<std::string> block;  // its last line the "bestmove"
    const char* shown;               // nullptr: no score
    std::vector<Move> pv = {};
  } cases[] = {
      {{},
       {"info depth 1 score cp 10", "info depth 2 score cp 30 pv h3e3",
        "info depth 3 score cp 40 pv h3e3 h10g8", "bestmove h3e3 ponder h10g8"},
       "+0.4",
       Ms({"H2-E2", "H9-G7"})},
      // A bound from a depth not searched through does not undo the exact score before it.
      {{},
       {"info depth 5 score cp 40", "info depth 6 score cp 90 lowerbound", "bestmove h3e3"},
       "+0.4"},
      {{},
       {"info depth 3 score cp 70 upperbound", "info depth 4 score cp 60 lowerbound",
        "bestmove h3e3"},
       "+0.6"},
      {{},
       {"info depth 6 score cp 200 lowerbound", "info depth 5 score cp 150", "bestmove h3e3"},
       "+1.5"},
      {{},
       {"info depth 8 multipv 1 score cp 20", "info depth 8 multipv 2 score cp -300",
        "bestmove h3e3"},
       "+0.2"},
      {{}, {"info depth 10 score mate 3", "bestmove h3e3"}, "mate in 3"},
      {{}, {"info depth 10 score mate -2", "bestmove h3e3"}, "mated in 2"},
      // Black to move: the engine's score is black's.
      {{"H2-E2"}, {"info depth 5 score cp 40", "bestmove h10g8"}, "-0.4"},
      {{"H2-E2"}, {"info depth 5 score mate 2", "bestmove h10g8"}, "mated in 2"},
      {{},
       {"info depth 4 score cp 50", "info score cp", "info depth zz score cp 900",
        "info string score cp 900", "garbage \x01\x7f line", "info depth 2 score cp 900",
        "info score cp 9 pv a1a2", "bestmove h3e3"},
       "+0.1",
       Ms({"A0-A1"})},
      // The line as far as its moves are legal: the third starts from an empty square.
      {{},
       {"info depth 3 score cp 5 pv h3e3 h10g8 h3e3", "bestmove h3e3"},
       "+0.1",
       Ms({"H2-E2", "H9-G7"})},
      {{}, {"info\tdepth 4 score cp 50", "bestmove h3e3"}, "+0.5"},
      {{}, {"info depth 3 currmove h3e3", "info nodes 5", "bestmove h3e3"}, nullptr},
  };
  std::vector<std::string> script;
  for (const auto& c : cases) script.insert(script.end(), c.block.begin(), c.block.end());
  std::string failure;
  auto engine =
      UciEngine::Start(qsrv_test::ScriptedFakeEngine("info_lines", script), {}, {}, failure);
  ASSERT_TRUE(engine) << failure;
  for (const auto& c : cases) {
    std::vector<Move> moves;
    Position pos = Position::Initial();
    for (const char* text : c.moves) {
      UndoInfo undo;
      moves.push_back(M(text));
      pos.Make(moves.back(), undo);
    }
    const UciAnswer answer = engine->BestMove(pos, moves, {50}, {});
    ASSERT_TRUE(answer.move) << answer.failure << " after " << c.block.front();
    ASSERT_EQ(answer.score.has_value(), c.shown != nullptr) << c.block.front();
    if (c.shown) {
      EXPECT_EQ(EvaluationText(*answer.score, pos.ToMove()), c.shown) << c.block.front();
    }
    EXPECT_EQ(answer.pv, c.pv) << c.block.front();
  }
}

// A search from the initial position.
SearchRequest Request(int64_t time_ms, bool outside = true, std::string address = "",
                      int user = 0) {
  return {Position::Initial(), {}, {}, time_ms, outside, std::move(address), user};
}

// Waits until `count` results have come in.
std::vector<EngineResult> Collect(EngineService& service, size_t count) {
  std::vector<EngineResult> results;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (results.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (EngineResult& r : service.TakeResults()) results.push_back(std::move(r));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return results;
}

TEST(EnginePool, NoLargerThanTheCores) {
  EXPECT_EQ(PoolSizeFor(0, 15), 15);
  EXPECT_EQ(PoolSizeFor(3, 15), 3);
  EXPECT_EQ(PoolSizeFor(64, 15), 15);
  EXPECT_EQ(PoolSizeFor(0, 0), 1);  // a machine that does not say
  EngineService service({}, {});
  EXPECT_EQ(service.PoolSize(),
            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

TEST(EnginePool, ManySearchesTakeTurnsAndCancelledOnesNeverAnswer) {
  EngineService service({}, {3, {}, {}});
  ASSERT_EQ(service.PoolSize(), 3);
  for (uint64_t ticket = 1; ticket <= 12; ++ticket) service.Start(ticket, Request(100));
  // Two still waiting are cancelled: they never run and never answer.
  service.Cancel(11);
  service.Cancel(12);
  const auto results = Collect(service, 10);
  ASSERT_EQ(results.size(), 10u);
  std::set<uint64_t> tickets;
  for (const EngineResult& r : results) {
    tickets.insert(r.ticket);
    EXPECT_TRUE(Position::Initial().IsLegal(r.move));
    EXPECT_EQ(r.outside_failure, "");
  }
  EXPECT_EQ(tickets.size(), 10u);
  EXPECT_FALSE(tickets.count(11) || tickets.count(12));
  EXPECT_EQ(service.MostAtOnce(), 3);
  EXPECT_EQ(service.Running(), 0);
}

TEST(EnginePool, OutsideEnginesRunOnePerPlaceAndFallBackWithTheReason) {
  const std::string log = qsrv_test::FakeEngineLogPath("pool_engine");
  EngineService service({}, {2, FakeEngine("h3e3", log), {}});
  for (uint64_t ticket = 1; ticket <= 8; ++ticket) service.Start(ticket, Request(50));
  const auto results = Collect(service, 8);
  ASSERT_EQ(results.size(), 8u);
  for (const EngineResult& r : results) EXPECT_EQ(MoveText(r.move), "H2-E2");
  const auto searches = qsrv_test::ReadFakeEngineLog(log);
  EXPECT_EQ(searches.searches, 8);
  EXPECT_EQ(searches.most_at_once, 2);
  EXPECT_EQ(searches.processes, 2u);  // each place keeps its engine from one search to the next

  // A game that lost its outside engine is searched by the built-in one without asking it.
  service.Start(9, Request(50, false));
  const auto builtin = Collect(service, 1);
  ASSERT_EQ(builtin.size(), 1u);
  EXPECT_TRUE(Position::Initial().IsLegal(builtin[0].move));
  EXPECT_EQ(qsrv_test::ReadFakeEngineLog(log).searches, 8);

  // An engine that fails: the built-in engine makes the move, and the result says why.
  EngineService failing({}, {1, FakeEngine("a1a5"), {}});
  failing.Start(1, Request(50));
  const auto fallen = Collect(failing, 1);
  ASSERT_EQ(fallen.size(), 1u);
  EXPECT_TRUE(Position::Initial().IsLegal(fallen[0].move));
  EXPECT_EQ(fallen[0].outside_failure, "answered with an illegal move, a1a5 (A0-A4)");
}

// Every started ticket, in the order the pool started them, until `count` have.
std::vector<uint64_t> StartOrder(EngineService& service, size_t count) {
  std::vector<uint64_t> order;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (order.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (uint64_t ticket : service.TakeStarted()) order.push_back(ticket);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return order;
}

TEST(EnginePool, ServesAddressesThenUsersInTurn) {
  EngineService service({}, {1, {}, {}});
  // While the one worker is busy, user 1 of address a asks three times, user 2 of a once, and
  // b's user 3 once: b goes before a's second search, and a's user 2 before user 1's second.
  service.Start(100, Request(300, true, "x", 9));
  ASSERT_EQ(StartOrder(service, 1), std::vector<uint64_t>{100});
  service.Start(1, Request(20, true, "a", 1));
  service.Start(2, Request(20, true, "a", 1));
  service.Start(3, Request(20, true, "a", 1));
  service.Start(4, Request(20, true, "a", 2));
  service.Start(5, Request(20, true, "b", 3));
  EXPECT_EQ(StartOrder(service, 5), (std::vector<uint64_t>{1, 5, 4, 2, 3}));
  EXPECT_EQ(Collect(service, 6).size(), 6u);
}

TEST(EnginePool, LongSearchesLeaveRoomForShortOnes) {
  const struct {
    int pool;
    int long_limit;
  } limits[] = {{1, 1}, {2, 1}, {3, 2}, {4, 3}, {8, 6}, {15, 12}, {64, 48}};
  for (const auto& c : limits) EXPECT_EQ(LongSearchLimit(c.pool), c.long_limit) << c.pool;

  EngineService service({}, {4, {}, {}});
  ASSERT_EQ(service.PoolSize(), 4);
  // Six players ask for the longest searches; the seventh, at the lowest level, is answered
  // while they think.
  for (uint64_t ticket = 1; ticket <= 6; ++ticket)
    service.Start(
        ticket, Request(3'000, true, "10.0.0." + std::to_string(ticket), static_cast<int>(ticket)));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto asked = std::chrono::steady_clock::now();
  service.Start(7, Request(100, true, "10.0.0.7", 7));
  const auto short_one = Collect(service, 1);
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_EQ(short_one.size(), 1u);
  EXPECT_EQ(short_one[0].ticket, 7u);
  EXPECT_LT(waited, std::chrono::milliseconds(600));
  EXPECT_EQ(service.MostAtOnce(), 4);
  for (uint64_t ticket = 1; ticket <= 6; ++ticket) service.Cancel(ticket);
}

// A process that has been reaped: no process of that number is left, not even a zombie.
bool Reaped(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(EnginePool, EngineProcessesStartOnDemandAndStopWhenIdle) {
  const std::string log = qsrv_test::FakeEngineLogPath("idle_engine");
  EngineSettings settings{2, FakeEngine("h3e3", log), {}};
  settings.idle_engine_ms = 300;
  std::set<int> pids;
  {
    EngineService service({}, settings);
    EXPECT_EQ(service.EngineProcesses(), 0);  // none before a search asks for one
    for (uint64_t ticket = 1; ticket <= 4; ++ticket) service.Start(ticket, Request(50));
    ASSERT_EQ(Collect(service, 4).size(), 4u);
    EXPECT_EQ(service.EngineProcesses(), 2);
    std::ifstream in(log);
    std::string what;
    for (int pid; in >> what >> pid;) pids.insert(pid);
    ASSERT_EQ(pids.size(), 2u);
    // Idle past the rest allowed: stopped, and reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (service.EngineProcesses() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(service.EngineProcesses(), 0);
    for (int pid : pids) EXPECT_TRUE(Reaped(pid)) << pid;
    // Wanted again, one starts again; the service's end stops it.
    service.Start(5, Request(50));
    ASSERT_EQ(Collect(service, 1).size(), 1u);
    EXPECT_EQ(service.EngineProcesses(), 1);
    pids.clear();
    std::ifstream again(log);
    for (int pid; again >> what >> pid;) pids.insert(pid);
    ASSERT_EQ(pids.size(), 3u);
  }
  for (int pid : pids) EXPECT_TRUE(Reaped(pid)) << pid;
}

}  // namespace
}  // namespace qsrv
