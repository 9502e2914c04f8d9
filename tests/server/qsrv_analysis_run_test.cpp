// "analyze" against the real qsrv over TCP: a chariot left to be taken is reported a blunder
// within the time the analysis setting promises, the report comes again at once, also from a
// new qsrv on the same database; and a long analysis leaves the engine's level-one replies to
// another user as quick as ever on a small pool.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/server/qsrv_tcp.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace qsrv_tcp;

// Under the sanitizers every search and every line costs several times more.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QSRV_ANALYSIS_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QSRV_ANALYSIS_SANITIZED)
constexpr double kMarginMs = 2'000;
constexpr double kLevelOneBoundMs = 3'000;
constexpr int kLongAnalysisMs = 2'000;
#else
constexpr double kMarginMs = 500;
constexpr double kLevelOneBoundMs = 1'500;
constexpr int kLongAnalysisMs = 1'000;
#endif

// Red's chariot walks onto the file of black's cannon, which takes it over red's cannon.
constexpr const char* kRedMoves[] = {"I0-I1", "I1-H1"};
constexpr const char* kBlackMoves[] = {"H9-G7", "H7-H1"};
constexpr int kPositions = 5;  // four moves and the start
constexpr const char* kLastMoveLine = "2... C8+6 H7-H1";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The report's lines, from its heading to the line of the last move, once they have come.
std::vector<std::string> ReadReport(int fd, std::string& seen, int timeout_ms) {
  if (!ReadUntil(fd, seen, kLastMoveLine, timeout_ms)) return {};
  const size_t last = seen.find(kLastMoveLine);
  const size_t end = seen.find('\n', last);
  if (end == std::string::npos && !ReadUntil(fd, seen, "\n", timeout_ms)) return {};
  const size_t head = seen.rfind("Analysis of game ", last);
  if (head == std::string::npos) return {};
  std::vector<std::string> lines = Lines(seen.substr(head, seen.find('\n', last) - head));
  seen.erase(0, seen.find('\n', last) + 1);
  return lines;
}

// Alice (red) and bob play the short game above; alice resigns.
void PlayTheBlunder(int alice, int bob) {
  std::string seen;
  ASSERT_TRUE(SendAll(alice, "match bob\r"));
  ASSERT_TRUE(ReadUntil(bob, seen, "accept alice")) << seen;
  ASSERT_TRUE(SendAll(bob, "accept alice\r"));
  // Red's first move waits for the game to be made.
  ASSERT_TRUE(ReadUntil(alice, seen, "Game ")) << seen;
  ASSERT_TRUE(ReadUntil(alice, seen, " created. ")) << seen;
  for (int i = 0; i < 2; ++i) {
    std::string red_seen, black_seen;
    ASSERT_TRUE(SendAll(alice, std::string(kRedMoves[i]) + "\r"));
    ASSERT_TRUE(ReadUntil(bob, black_seen, std::string(" ") + kRedMoves[i] + " ")) << black_seen;
    ASSERT_TRUE(SendAll(bob, std::string(kBlackMoves[i]) + "\r"));
    ASSERT_TRUE(ReadUntil(alice, red_seen, std::string(" ") + kBlackMoves[i] + " ")) << red_seen;
  }
  std::string ended;
  ASSERT_TRUE(SendAll(alice, "resign\r"));
  ASSERT_TRUE(ReadUntil(bob, ended, " resigns.")) << ended;
  ASSERT_TRUE(ReadUntil(alice, ended, "QSRV% ")) << ended;
}

TEST(QsrvAnalysisRun, ChariotLeftToBeTakenIsReportedInTimeAndAgainAtOnceAfterARestart) {
  test_support::ScratchDir dir("qsrv-analysis-run");
  const std::string db = (dir / "club.db").string();
  constexpr int kAnalysisMs = 50;
  const std::vector<std::string> args = {
      "--listen", "0", "--exhibitions", "0", "--analysis-ms", std::to_string(kAnalysisMs),
      "--db",     db};
  std::vector<std::string> report;
  double first_ms = 0;
  {
    Qsrv qsrv(args);
    const int port = qsrv.Port();
    ASSERT_GT(port, 0) << qsrv.Errors();
    Fd alice = LogIn(port, "alice");
    Fd bob = LogIn(port, "bob");
    ASSERT_TRUE(alice.Valid() && bob.Valid());
    PlayTheBlunder(alice.Get(), bob.Get());
    if (HasFatalFailure()) return;

    const auto asked = Clock::now();
    const std::string started = Ask(alice.Get(), "analyze", "Analysing game ");
    // The stored games before the club's own are numbered first.
    ASSERT_NE(started.find(": " + std::to_string(kPositions) + " positions;"), std::string::npos)
        << started;
    std::string seen;
    report = ReadReport(alice.Get(), seen, 15'000);
    first_ms = MsSince(asked);
    ASSERT_FALSE(report.empty()) << seen;
    EXPECT_LT(first_ms, kPositions * kAnalysisMs + kMarginMs);
    bool blunder = false;
    for (const std::string& line : report)
      if (line.starts_with("2. R1.2 I1-H1")) {
        blunder = true;
        EXPECT_NE(line.find(" ?? best "), std::string::npos) << line;
      }
    EXPECT_TRUE(blunder) << seen;

    const auto again = Clock::now();
    SendAll(alice.Get(), "analyze\r");
    EXPECT_EQ(ReadReport(alice.Get(), seen, 15'000), report);
    const double again_ms = MsSince(again);
    EXPECT_LT(again_ms, first_ms / 2);
    std::printf("analysis: first %.0f ms, again %.0f ms\n", first_ms, again_ms);

    ASSERT_EQ(kill(qsrv.Pid(), SIGTERM), 0);
    EXPECT_EQ(qsrv.Wait(10'000), 0) << qsrv.Errors();
  }
  Qsrv qsrv(args);
  const int port = qsrv.Port();
  ASSERT_GT(port, 0) << qsrv.Errors();
  Fd alice = LogIn(port, "alice");
  ASSERT_TRUE(alice.Valid());
  const auto asked = Clock::now();
  std::string seen;
  SendAll(alice.Get(), "analyze\r");
  EXPECT_EQ(ReadReport(alice.Get(), seen, 15'000), report);
  const double restarted_ms = MsSince(asked);
  EXPECT_LT(restarted_ms, first_ms / 2);
  std::printf("analysis: after a restart %.0f ms\n", restarted_ms);
}

TEST(QsrvAnalysisRun, LevelOneRepliesStayQuickWhileAnAnalysisRuns) {
  // Five positions at a second or more each: the analysis outlasts the games below.
  constexpr int kAnalysisMs = kLongAnalysisMs;
  Qsrv qsrv({"--listen", "0", "--exhibitions", "0", "--engine-threads", "2", "--analysis-ms",
             std::to_string(kAnalysisMs)});
  const int port = qsrv.Port();
  ASSERT_GT(port, 0) << qsrv.Errors();
  Fd alice = LogIn(port, "alice", "127.0.0.2");
  Fd bob = LogIn(port, "bob", "127.0.0.3");
  ASSERT_TRUE(alice.Valid() && bob.Valid());
  PlayTheBlunder(alice.Get(), bob.Get());
  if (HasFatalFailure()) return;
  const auto asked = Clock::now();
  const std::string started = Ask(alice.Get(), "analyze", "Analysing game ");
  ASSERT_TRUE(started.starts_with("Analysing game ")) << started;

  EngineUser carol(port, "carol", "127.0.0.4");
  ASSERT_TRUE(carol.Valid());
  for (int round = 0; round < 3; ++round) {
    carol.Play(1);
    const auto reply = carol.Reply(10'000);
    ASSERT_TRUE(reply) << carol.Seen();
    EXPECT_LT(reply->first, kLevelOneBoundMs) << "round " << round;
    // A pool of one would have it wait behind a position's search.
    EXPECT_LT(reply->first, kAnalysisMs) << "round " << round;
    std::printf("level one reply during the analysis: %.0f ms\n", reply->first);
    carol.Resign();
  }
  // The replies were timed while the analysis still ran.
  std::string seen;
  EXPECT_FALSE(ReadUntil(alice.Get(), seen, "Analysis of game ", 0)) << seen;
  EXPECT_FALSE(ReadReport(alice.Get(), seen, 15'000).empty()) << seen;
  std::printf("analysis: %.0f ms for %d positions\n", MsSince(asked), kPositions);
}

}  // namespace
