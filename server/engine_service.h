// Runs engine searches away from the I/O thread, on a pool of worker threads no larger than
// the machine's cores: a search waits its turn in the order asked, so many engine games share
// the cores instead of each taking one. With an outside UCI engine configured, each worker
// keeps at most one engine process and asks it in place of the built-in search, so the
// processes count against the same pool; an engine that fails is dropped and that search is
// made by the built-in engine, the result saying why. Finished searches are collected by the
// I/O thread with TakeResults; the wake function (called on a worker) tells it to look.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/position.h"
#include "server/repetition.h"
#include "server/search.h"
#include "server/uci_engine.h"

namespace qsrv {

// How the searches are run: how many at once (0: one per core; never more than the cores),
// and an outside engine's command words (none: the built-in engine only).
struct EngineSettings {
  int threads = 0;
  std::vector<std::string> uci_command;
  UciTimeouts uci_timeouts;
};

// One search asked for: the position with the hashes of the game's positions so far (the
// root's last), the game's moves from the initial position (for an outside engine), the time
// to think, and whether an outside engine may make it.
struct SearchRequest {
  Position pos;
  std::vector<SeenPosition> history;
  std::vector<Move> moves;
  int64_t time_ms = 1000;
  bool outside_engine = true;
};

// The move a finished search chose, under the ticket it was started with. outside_failure:
// why the outside engine could not make this move (the built-in engine made it), empty
// otherwise.
struct EngineResult {
  uint64_t ticket = 0;
  Move move;  // null when the position had no legal move
  std::string outside_failure;
};

class EngineService {
 public:
  explicit EngineService(
      std::function<void()> wake = [] {}, EngineSettings settings = {});
  ~EngineService();
  EngineService(const EngineService&) = delete;
  EngineService& operator=(const EngineService&) = delete;

  // Queues a search; its result comes back under the ticket unless cancelled first.
  void Start(uint64_t ticket, SearchRequest request);
  void Cancel(uint64_t ticket);
  std::vector<EngineResult> TakeResults();
  // Searches asked for and not yet finished, waiting or running.
  int Running();
  int PoolSize() const { return static_cast<int>(workers_.size()); }
  bool HasOutsideEngine() const { return !settings_.uci_command.empty(); }
  // The most searches that have run at the same moment.
  int MostAtOnce();
  // The outside engine's program name, for messages.
  std::string OutsideEngineName() const;

 private:
  struct Job {
    uint64_t ticket = 0;
    SearchRequest request;
  };

  void Work(std::stop_token quit);
  EngineResult Run(const Job& job, std::unique_ptr<UciEngine>& engine, std::stop_token stop);

  std::function<void()> wake_;
  EngineSettings settings_;
  std::mutex mutex_;
  std::condition_variable_any queued_;
  std::deque<Job> waiting_;
  std::map<uint64_t, std::stop_source> running_;
  std::vector<EngineResult> results_;
  int most_at_once_ = 0;
  std::vector<std::jthread> workers_;  // last: they stop and join before the rest goes
};

// The pool size for a wish of threads (0: no wish) on a machine of this many cores.
int PoolSizeFor(int wanted, unsigned cores);

}  // namespace qsrv
