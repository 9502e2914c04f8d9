// The stand-in UCI engine of the tests (fixtures/fake_uci_engine.sh): its command, and what its
// log tells of the searches it ran.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace qsrv_test {

inline const std::string kFakeEngine = XJ_FIXTURE_DIR "/fake_uci_engine.sh";

// The stand-in engine's words, answering every search with `answer` and logging to `log`
// ("-" for none).
inline std::vector<std::string> FakeEngine(const std::string& answer,
                                           const std::string& log = "-") {
  return {"sh", kFakeEngine, log, answer};
}

// The stand-in reading as a strict engine does: only the options it names, whole FENs.
inline std::vector<std::string> StrictFakeEngine(const std::string& answer,
                                                 const std::string& log = "-") {
  return {"sh", kFakeEngine, log, answer, "strict"};
}

// The strict stand-in ("Strict Fake 1.0") answering each search with the next block of the
// script: lines sent as they are, up to a "bestmove" line ("die": it ends; "stall": it answers
// nothing more). The script is written to a file of the test's own under `name`.
inline std::vector<std::string> ScriptedFakeEngine(const std::string& name,
                                                   const std::vector<std::string>& script) {
  const std::string path =
      ::testing::TempDir() + "/" + name + "." + std::to_string(::getpid()) + ".script";
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& line : script) out << line << '\n';
  return {"sh", kFakeEngine, "-", "(none)", "strict", path};
}

// A script for the analysis tests' game (I0-I1 H9-G7 I1-H1 H7-H1: red leaves a chariot to
// black's cannon): the stand-in's scores and moves in its five positions. Red leaves it where
// the stand-in would have played H2-E2; black's moves are the stand-in's own choice.
inline const std::vector<std::string> kLeftChariotScript = {
    "info depth 9 score cp 20 pv h3e3", "bestmove h3e3",   // red, before I0-I1
    "info depth 9 score cp -10",        "bestmove h10g8",  // black
    "info depth 9 score cp 30",         "bestmove h3e3",   // red, before the chariot goes
    "info depth 9 score cp 780",        "bestmove h8h2",   // black takes it
    "info depth 9 score cp -770",       "bestmove a1a2",   // red, a chariot down
};

// A log file of the test's own: other runs of the tests on the machine write theirs beside it.
inline std::string FakeEngineLogPath(const std::string& name) {
  const std::string path =
      ::testing::TempDir() + "/" + name + "." + std::to_string(::getpid()) + ".log";
  std::remove(path.c_str());
  return path;
}

// The searches a log records: how many, the most at one moment, and in how many processes.
struct FakeEngineLog {
  int searches = 0;
  int most_at_once = 0;
  size_t processes = 0;
};

inline FakeEngineLog ReadFakeEngineLog(const std::string& path) {
  std::ifstream in(path);
  FakeEngineLog log;
  std::string what;
  int pid = 0, now = 0;
  std::set<int> pids;
  while (in >> what >> pid) {
    pids.insert(pid);
    log.searches += what == "start";
    now += what == "start" ? 1 : -1;
    log.most_at_once = std::max(log.most_at_once, now);
  }
  log.processes = pids.size();
  return log;
}

}  // namespace qsrv_test
