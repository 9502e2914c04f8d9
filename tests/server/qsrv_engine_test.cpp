// qsrv with an outside engine, as a user meets it: a whole game against Fairy-Stockfish with
// every move checked by the server's own rules, engines that fail (exit at once, stall,
// answer an illegal move) with the game going on and the user told once, a stored game
// analysed by the outside engine, many engine games at once held to the pool's size; and the
// engine match's games and score.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/server_line.h"
#include "server/engine/search.h"
#include "server/rules/notation.h"
#include "server/rules/position.h"
#include "tests/server/fake_uci_engine.h"
#include "tests/server/qsrv_child.h"

namespace {

using namespace qsrv_test;

constexpr std::string_view kFallBack = "; the built-in engine plays on.";

// One user's game against the engine on qsrv's standard input and output: the lines are read
// as the client reads them and every move is played on the test's own board.
class EngineGame {
 public:
  explicit EngineGame(const std::string& engine)
      : qsrv_(SpawnOnPty(
            {kQsrv, "--stdio", "--name", "alice", "--exhibitions", "0", "--engine", engine})) {
    history_.push_back({pos_.Hash(), pos_.InCheck(), qsrv::Move{}});
  }

  // Starts the game with the user as red at level 1.
  bool Begin() {
    Write(qsrv_->Fd(), "set client on\rplay red 1\r");
    return ReadUntil(qsrv_->Fd(), seen_, "Game 1 alice - Engine1 created.");
  }

  // Reads until the reply to the user's move (or a result) has come; false when nothing came.
  bool Await(size_t plies) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (moves_seen_ < plies && !result_ && std::chrono::steady_clock::now() < deadline) {
      std::string more;
      ReadUntil(qsrv_->Fd(), more, "\n", 1000);
      seen_ += more;
      TakeLines();
    }
    return moves_seen_ >= plies || result_;
  }

  // Plays the user's move: the built-in search at a small depth picks it.
  void PlayUserMove() {
    const qsrv::Move m = qsrv::Search(pos_, history_, {200, 2}).best;
    ASSERT_FALSE(m.IsNull());
    Write(qsrv_->Fd(), qsrv::MoveText(m) + "\r");
  }

  const qsrv::Position& Pos() const { return pos_; }
  size_t Moves() const { return moves_seen_; }
  const std::optional<std::string>& Result() const { return result_; }
  const std::vector<std::string>& Notices() const { return notices_; }
  int Fd() const { return qsrv_->Fd(); }
  const std::string& Seen() const { return seen_; }

 private:
  void TakeLines() {
    for (size_t end; (end = seen_.find("\r\n", taken_)) != std::string::npos; taken_ = end + 2) {
      const std::string line = seen_.substr(taken_, end - taken_);
      const ServerLine r = ReadServerLine(line.c_str());
      if (line.ends_with(kFallBack)) notices_.push_back(line);
      if (r.game != 1) continue;
      if (r.form == LineForm::kResult) result_ = line.substr(r.result_at);
      if (r.form != LineForm::kMove) continue;
      ASSERT_EQ(r.move_number, static_cast<int64_t>(moves_seen_) + 1) << line;
      const auto m = qsrv::ParseMoveText(r.move);
      ASSERT_TRUE(m) << line;
      ASSERT_TRUE(pos_.IsLegal(*m)) << line << " in " << pos_.Fen();
      qsrv::UndoInfo undo;
      pos_.Make(*m, undo);
      history_.push_back({pos_.Hash(), pos_.InCheck(), *m});
      ++moves_seen_;
    }
  }

  std::unique_ptr<Child> qsrv_;
  std::string seen_;
  size_t taken_ = 0;
  size_t moves_seen_ = 0;
  qsrv::Position pos_ = qsrv::Position::Initial();
  std::vector<qsrv::SeenPosition> history_;
  std::optional<std::string> result_;
  std::vector<std::string> notices_;
};

TEST(QsrvOutsideEngine, FairyStockfishPlaysAWholeLegalGame) {
  ASSERT_TRUE(std::filesystem::exists(XJ_FAIRY_STOCKFISH))
      << "fairy-stockfish is not installed; scripts/setup installs it";
  EngineGame game(XJ_FAIRY_STOCKFISH);
  ASSERT_TRUE(game.Begin()) << game.Seen();
  while (!game.Result() && game.Moves() < 400) {
    game.PlayUserMove();
    ASSERT_TRUE(game.Await(game.Moves() + 2)) << game.Seen().substr(game.Seen().size() - 2000);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(game.Result()) << "no result after " << game.Moves() << " moves";
  // The server's verdict matches the final position on the test's own board.
  qsrv::Position end = game.Pos();
  if (game.Result()->find("checkmate") != std::string::npos) {
    EXPECT_FALSE(end.HasLegalMove());
    EXPECT_TRUE(end.InCheck());
  }
  EXPECT_TRUE(game.Notices().empty()) << game.Notices().front();
  std::printf("[ fairy-stockfish ] %zu moves: %s\n", game.Moves(), game.Result()->c_str());
}

TEST(QsrvOutsideEngine, AFailingEngineLeavesTheGameToTheBuiltInOneAndSaysSoOnce) {
  const struct {
    std::string command;
    std::string notice;
  } cases[] = {
      {"false", "The engine \"false\" ended; the built-in engine plays on."},
      {"sleep 1000", "The engine \"sleep\" stopped answering; the built-in engine plays on."},
      {"sh " + kFakeEngine + " - a1a5",
       "The engine \"sh\" answered with an illegal move, a1a5 (A0-A4); the built-in engine plays "
       "on."},
      {"/no/such/engine",
       "The engine \"engine\" could not be started (No such file or directory); the built-in "
       "engine plays on."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EngineGame game(c.command);
    ASSERT_TRUE(game.Begin()) << game.Seen();
    for (int turn = 0; turn < 3 && !game.Result(); ++turn) {
      game.PlayUserMove();
      ASSERT_TRUE(game.Await(game.Moves() + 2)) << game.Seen();
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(game.Moves(), 6u);
    EXPECT_EQ(game.Notices(), std::vector<std::string>{c.notice});
  }
}

TEST(QsrvOutsideEngine, AStrictEngineAnswersAndTheGameNamesIt) {
  // It answers H9-G7 to everything: right for its first move, illegal after.
  EngineGame game("sh " + kFakeEngine + " - h10g8 strict");
  ASSERT_TRUE(game.Begin()) << game.Seen();
  Write(game.Fd(), "h2e2\r");
  ASSERT_TRUE(game.Await(2)) << game.Seen();
  EXPECT_NE(game.Seen().find("Game 1 alice - Engine1 2 H9-G7 "), std::string::npos) << game.Seen();
  EXPECT_NE(game.Seen().find("Engine1 here is Strict Fake 1.0, an outside engine.\r\n"),
            std::string::npos)
      << game.Seen();
  EXPECT_TRUE(game.Notices().empty());
  // Its failures are told under the name it gave.
  Write(game.Fd(), "b0c2\r");
  ASSERT_TRUE(game.Await(4)) << game.Seen();
  EXPECT_EQ(game.Notices(),
            std::vector<std::string>{"The engine \"Strict Fake 1.0\" answered with an illegal "
                                     "move, h10g8 (H9-G7); the built-in engine plays on."});
}

// The stand-in's scores for the five positions of a stored game in which red leaves a chariot
// to be taken: the report shows them and names the stand-in.
TEST(QsrvOutsideEngine, AnalysesAStoredGameAndTheReportNamesIt) {
  const std::string pgn =
      ::testing::TempDir() + "/left_chariot." + std::to_string(::getpid()) + ".pgn";
  std::ofstream(pgn) << "[Event \"Blunder\"]\n[Red \"Reddy\"]\n[Black \"Blacky\"]\n\n"
                        "1. i0i1 h9g7 2. i1h1 h7h1 *\n";
  std::string engine;
  for (const std::string& word : ScriptedFakeEngine("qsrv_analysis", kLeftChariotScript))
    engine += (engine.empty() ? "" : " ") + word;
  auto qsrv = SpawnOnPty({kQsrv, "--stdio", "--name", "alice", "--exhibitions", "0", "--games", pgn,
                          "--analysis-ms", "50", "--engine", engine});
  std::string seen;
  Write(qsrv->Fd(), "analyze 1\r");
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), seen, "2... C8+6 H7-H1")) << seen;
  EXPECT_NE(seen.find("Analysis of game 1, Reddy - Blacky, by the outside engine Strict Fake 1.0 "
                      "at 50 ms a position, page 1 of 1:\r\n"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("\r\n2. R1.2 I1-H1 -7.8 ?? best C2.5\r\n"), std::string::npos) << seen;
  std::remove(pgn.c_str());
}

TEST(QsrvOutsideEngine, ManyEngineGamesRunNoMoreSearchesAtOnceThanThePool) {
  const std::string log = FakeEngineLogPath("qsrv_pool_engine");
  auto qsrv = SpawnWithPipe({kQsrv, "--listen", "0", "--exhibitions", "0", "--engine-threads", "2",
                             "--engine", "sh " + kFakeEngine + " " + log + " h3e3"});
  std::string banner;
  ASSERT_TRUE(ReadUntil(qsrv->Fd(), banner, "\n")) << banner;
  const int port = std::stoi(banner.substr(banner.rfind(' ') + 1));
  // Six users start games as black at once, so the engine moves first in all six.
  std::vector<TcpUser> users(6);
  for (size_t i = 0; i < users.size(); ++i) {
    users[i].fd = ConnectTo(port);
    ASSERT_GE(users[i].fd, 0);
    ASSERT_TRUE(users[i].Expect("login: "));
    Write(users[i].fd, "user" + std::to_string(i) + "\r\nset client on\r\n");
    ASSERT_TRUE(users[i].Expect("QSRV% \r\n")) << users[i].seen;
  }
  for (TcpUser& user : users) Write(user.fd, "play black\r\n");
  for (size_t i = 0; i < users.size(); ++i)
    ASSERT_TRUE(users[i].Expect(" 1 H2-E2 ")) << users[i].seen;
  const FakeEngineLog searches = ReadFakeEngineLog(log);
  EXPECT_EQ(searches.searches, 6);
  EXPECT_EQ(searches.most_at_once, 2);
  EXPECT_LE(searches.processes, 2u);
  for (const TcpUser& user : users) EXPECT_EQ(user.seen.find(kFallBack), std::string::npos);
}

TEST(EngineMatch, PlaysTheGamesAndScoresThem) {
  const std::string command = XJ_BIN_DIR "/engine_match --games 2 --depth 1 --engine " +
                              std::string(XJ_FAIRY_STOCKFISH) + " 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  ASSERT_EQ(::pclose(out), 0) << text;
  // Two games, colours swapped, each ending with a result, and a score that adds up.
  EXPECT_NE(text.find("game 1, built-in red, opening H2-E2 "), std::string::npos) << text;
  EXPECT_NE(text.find("game 2, built-in black, opening H2-E2 "), std::string::npos) << text;
  double builtin = -1, outside = -1;
  const size_t at = text.rfind("\nbuilt-in ");
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_EQ(
      std::sscanf(text.c_str() + at + 1, "built-in %lf - fairy-stockfish %lf", &builtin, &outside),
      2)
      << text;
  EXPECT_EQ(builtin + outside, 2.0);
  EXPECT_NE(text.find("over 2 games, both at depth 1\n"), std::string::npos) << text;
}

}  // namespace
