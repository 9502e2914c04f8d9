// Runs engine searches away from the I/O thread, on a pool of worker threads no larger than
// the machine's cores, so that many engine games share the cores instead of each taking one.
// The pool serves its askers in turn: of the searches waiting, the one whose address, then
// whose user, was served longest ago goes first, so one search of each before a second of
// anyone's. Long searches never hold every worker: a quarter of the pool (at least one, in a
// pool of two or more) is kept for the short ones, the lowest levels, so that their replies
// stay quick whatever long games others play. With an outside UCI engine configured, a search
// borrows an idle engine process or starts one, and gives it back after; processes idle for a
// while are stopped and reaped, as are all of them when the service goes, so there are never
// more than the searches that have lately run at once. An engine that fails is dropped and
// that search is made by the built-in engine, the result saying why. Finished searches, and
// searches that have just started (when the engine's clock starts to run), are collected by
// the I/O thread; the wake function (called on a worker) tells it to look.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/engine/search.h"
#include "server/engine/uci_engine.h"
#include "server/rules/position.h"
#include "server/rules/repetition.h"

namespace qsrv {

// How the searches are run: how many at once (0: one per core; never more than the cores),
// an outside engine's command words (none: the built-in engine only), and how long an
// outside engine process may sit idle before it is stopped.
struct EngineSettings {
  int threads = 0;
  std::vector<std::string> uci_command;
  UciTimeouts uci_timeouts;
  int64_t idle_engine_ms = 10'000;
};

// Searches of at most this long count as short: they may use the workers long ones may not.
constexpr int64_t kShortSearchMs = 300;

// One search asked for: the position with the hashes of the game's positions so far (the
// root's last), the game's moves from the initial position (for an outside engine), the time
// to think, whether an outside engine may make it, who asked (the address and the user,
// for the turns), and how the game judges repetitions (for the built-in engine).
struct SearchRequest {
  Position pos;
  std::vector<SeenPosition> history;
  std::vector<Move> moves;
  int64_t time_ms = 1000;
  bool outside_engine = true;
  std::string address;
  int user = 0;
  RepetitionRule repetition = RepetitionRule::kAsian;
  // A search no game waits for (an analysis): it goes after every game's search waiting, and
  // never takes the workers kept for short searches.
  bool background = false;
};

// The move a finished search chose, under the ticket it was started with. outside_failure:
// why the outside engine could not make this move (the built-in engine made it), empty
// otherwise; engine_name: the name the outside engine gave for itself when it made the move.
struct EngineResult {
  uint64_t ticket = 0;
  Move move;      // null when the position had no legal move
  int score = 0;  // for the side to move, by the engine that made the move
  std::string outside_failure;
  std::string engine_name;
  bool outside = false;  // the outside engine made the move
  bool scored = true;    // false: the outside engine gave no score (score is 0)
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
  // The tickets of the searches that began running since the last call.
  std::vector<uint64_t> TakeStarted();
  // Searches asked for and not yet finished, waiting or running.
  int Running();
  int PoolSize() const { return static_cast<int>(workers_.size()); }
  bool HasOutsideEngine() const { return !settings_.uci_command.empty(); }
  // The most searches that have run at the same moment.
  int MostAtOnce();
  // Outside engine processes alive now, searching or idle.
  int EngineProcesses();
  // The outside engine's name for messages: the name it gave for itself once it has been
  // started, its program's name before.
  std::string OutsideEngineName();

 private:
  struct Job {
    uint64_t ticket = 0;
    uint64_t order = 0;
    SearchRequest request;
  };
  struct IdleEngine {
    std::unique_ptr<UciEngine> engine;
    std::chrono::steady_clock::time_point since;
  };

  void Work(std::stop_token quit);
  // The waiting job to run next, or none that may run now. Under the lock.
  std::vector<Job>::iterator NextJob();
  // Takes the idle engines that have rested too long, and says when the next one will have.
  std::vector<std::unique_ptr<UciEngine>> ExpiredEngines(
      std::chrono::steady_clock::time_point& next_expiry);
  EngineResult Run(const Job& job, std::stop_token stop);
  void ForgetOldTurns();

  std::function<void()> wake_;
  EngineSettings settings_;
  int long_limit_ = 1;  // long searches that may run at once
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Job> waiting_;
  std::map<uint64_t, std::stop_source> running_;
  int long_running_ = 0;
  std::vector<EngineResult> results_;
  std::vector<uint64_t> started_;
  // When each address and user was last served, in the service's own count.
  std::map<std::string, uint64_t> address_turn_;
  std::map<int, uint64_t> user_turn_;
  uint64_t turns_ = 0;
  uint64_t next_order_ = 0;
  int most_at_once_ = 0;
  std::vector<IdleEngine> idle_engines_;
  uint64_t idle_changes_ = 0;  // counts engines given back, for the workers that wait
  int engine_processes_ = 0;
  std::string engine_name_;
  std::vector<std::jthread> workers_;  // last: they stop and join before the rest goes
};

// The pool size for a wish of threads (0: no wish) on a machine of this many cores.
int PoolSizeFor(int wanted, unsigned cores);
// Of a pool that size, how many workers long searches may hold at once.
int LongSearchLimit(int pool_size);

}  // namespace qsrv
