// Runs engine searches away from the I/O thread, on a pool of worker threads no larger than
// the machine's cores, so that many engine games share the cores instead of each taking one,
// and on engine hosts (UCI engines served over the network), each taking as many searches at
// once as it was given. The service serves its askers in turn: of the searches waiting, the one
// whose address, then whose user, was served longest ago goes first, so one search of each
// before a second of anyone's. A search goes to the engine with the most room free: the local
// pool when it runs an outside command (or when no outside engine is given, with the built-in
// engine), else an engine host. Long searches never hold every place of an engine: a quarter of
// it (at least one, of two or more) is kept for the short ones, the lowest levels, so that their
// replies stay quick whatever long games others play. An outside engine search borrows an idle
// engine (a process, or a connection to a host) or starts one, and gives it back after; engines
// idle for a while are stopped and reaped, as are all of them when the service goes. A host that
// fails or stalls is left out, tried again now and then until it answers, and its search is made
// at once by another engine with room, or else by the built-in engine, all within the game's
// clock; an outside command that fails is dropped. A search made by the built-in engine for want
// of an outside one says why in its result. Finished searches, and searches that have just
// started (when the engine's clock starts to run), are collected by the I/O thread; the wake
// function (called on a worker) tells it to look.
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

#include "base/tls.h"
#include "server/engine/engine_host.h"
#include "server/engine/search.h"
#include "server/engine/uci_engine.h"
#include "server/rules/position.h"
#include "server/rules/repetition.h"

namespace qsrv {

// How the searches are run: how many at once on this machine (0: one per core; never more than
// the cores), an outside engine's command words that the local pool runs (none: the built-in
// engine), how long an outside engine may sit idle before it is stopped, the engine hosts, the
// certificates trusted for tls: hosts (empty: the system's store), and how soon a host that
// failed is tried again (the wait doubling, up to kHostRetryMostMs, while it keeps failing).
struct EngineSettings {
  int threads = 0;
  std::vector<std::string> uci_command;
  UciTimeouts uci_timeouts;
  int64_t idle_engine_ms = 10'000;
  std::vector<EngineHost> hosts = {};
  std::string ca_file = {};
  int64_t host_retry_ms = 500;
};

constexpr int64_t kHostRetryMostMs = 30'000;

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
  // What the searching side has left on its clock (0: no clock): the search, retries on other
  // engines included, ends well before it falls.
  int64_t clock_ms = 0;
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
  // The local pool's workers (the engine hosts' places aside).
  int PoolSize() const { return places_.front().capacity; }
  bool HasOutsideEngine() const {
    return !settings_.uci_command.empty() || !settings_.hosts.empty();
  }
  // The most searches that have run at the same moment.
  int MostAtOnce();
  // Outside engines alive now, searching or idle: processes, and connections to hosts.
  int EngineProcesses();
  // The engine hosts that are left out now, having failed.
  int HostsDown();
  // The outside engine's name for messages: the name it gave for itself once it has been
  // started, its program's name (or its first host) before.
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
  // One engine the searches are spread over: the local pool (first), or an engine host.
  struct Place {
    const EngineHost* host = nullptr;  // none: the local pool
    int capacity = 1;
    int long_limit = 1;  // long searches that may run at once
    int running = 0;     // searches and probes
    int long_running = 0;
    bool down = false;     // a host that failed, left out until it answers again
    bool probing = false;  // a worker is seeing whether it answers
    std::chrono::steady_clock::time_point retry_at{};
    int64_t retry_ms = 0;
    std::string failure = {};  // why it is down
    std::vector<IdleEngine> idle = {};
  };
  // Where a job runs: the waiting job and the place, or none that may run now.
  struct Choice {
    std::vector<Job>::iterator job;
    int place = -1;
  };

  void Work(std::stop_token quit);
  // Under the lock: the waiting job to run next and where.
  Choice NextJob();
  // Under the lock: the place with most room free that may take the job, not one of those
  // tried already (-1: none). A retry is not held to the limit of long searches.
  int PlaceFor(const SearchRequest& request, const std::vector<int>& tried, bool retry) const;
  // Under the lock: a host due to be tried again, taking a place of it; -1 when none is, with
  // when the next will be in next_probe.
  int HostToProbe(std::chrono::steady_clock::time_point& next_probe);
  // Sees whether the host answers, and takes it back when it does.
  void Probe(int place);
  // Under the lock: the idle engines that have rested too long, and when the next one will.
  std::vector<std::unique_ptr<UciEngine>> ExpiredEngines(
      std::chrono::steady_clock::time_point& next_expiry);
  // An idle engine of the place, or one started now (null, with the reason in failure).
  std::unique_ptr<UciEngine> BorrowEngine(int place, std::chrono::steady_clock::time_point by,
                                          std::stop_token stop, std::string& failure);
  // The search; held is the place whose room it holds, updated as it moves to another.
  EngineResult Run(const Job& job, int& held, std::stop_token stop);
  void Release(int place, const SearchRequest& request);
  void ForgetOldTurns();

  std::function<void()> wake_;
  EngineSettings settings_;
  base::TlsContext tls_;  // for tls: hosts
  std::string tls_failure_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Place> places_;
  std::vector<Job> waiting_;
  std::map<uint64_t, std::stop_source> running_;
  std::vector<EngineResult> results_;
  std::vector<uint64_t> started_;
  // When each address and user was last served, in the service's own count.
  std::map<std::string, uint64_t> address_turn_;
  std::map<int, uint64_t> user_turn_;
  uint64_t turns_ = 0;
  uint64_t next_order_ = 0;
  int most_at_once_ = 0;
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
