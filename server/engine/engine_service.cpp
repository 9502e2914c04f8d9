/*
 * Runs searches on worker threads spread over places: place 0 is this machine, and each further
 * one is an engine host. Start queues a request; a worker picks it with NextJob, Run searches it
 * with an outside engine or, failing that, the built-in one, and the owner is woken to collect
 * what TakeStarted and TakeResults hold. Workers also stop engines idle too long and probe hosts
 * that are down. One mutex guards the queue, the places' counts and the results; searching,
 * starting and stopping engines are done without it.
 */
#include "server/engine/engine_service.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>
#include <utility>

namespace qsrv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Turns of addresses and users no longer asking are forgotten past this many.
constexpr size_t kMostTurnsKept = 4096;

// A background search counts as long however little time it asks for, so it cannot use the room
// kept for short ones.
bool IsShort(const SearchRequest& request) {
  return request.time_ms <= kShortSearchMs && !request.background;
}

// A key never served has turn 0 and so goes ahead of those that were, whose turns start from 1.
template <typename Key>
uint64_t TurnOf(const std::map<Key, uint64_t>& turns, const Key& key) {
  const auto it = turns.find(key);
  return it == turns.end() ? 0 : it->second;
}

}  // namespace

// hardware_concurrency may be 0 when the number of cores is unknown, which gives a pool of one. On
// 4 cores, 6 wanted gives 4, and 0 wanted gives all 4.
int PoolSizeFor(int wanted, unsigned cores) {
  const int most = std::max(1, static_cast<int>(cores));
  return wanted > 0 ? std::min(wanted, most) : most;
}

// Keeps a quarter of the pool, at least one place, for short searches: 2 gives 1, 4 gives 3, 8
// gives 6. A pool of one must let long searches in, or they would never run.
int LongSearchLimit(int pool_size) {
  if (pool_size <= 1) return 1;
  return pool_size - std::max(1, pool_size / 4);
}

// The places keep pointers into settings_.hosts, so that list must not change afterwards. The
// workers are started last, since they read the places at once.
EngineService::EngineService(std::function<void()> wake, EngineSettings settings)
    : wake_(std::move(wake)), settings_(std::move(settings)) {
  const int size = PoolSizeFor(settings_.threads, std::thread::hardware_concurrency());
  places_.push_back({.capacity = size, .long_limit = LongSearchLimit(size)});
  for (const EngineHost& host : settings_.hosts)
    places_.push_back({.host = &host,
                       .capacity = host.capacity,
                       .long_limit = LongSearchLimit(host.capacity),
                       .retry_ms = settings_.host_retry_ms});
  const bool any_tls = std::any_of(settings_.hosts.begin(), settings_.hosts.end(),
                                   [](const EngineHost& host) { return host.tls; });
  // A context that cannot be made does not stop the service: BorrowEngine gives tls_failure_ as
  // the reason for each tls: host, and the others go on.
  if (any_tls) {
    tls_ = base::MakeTlsContext(base::TlsRole::kClient, settings_.ca_file, tls_failure_);
    if (tls_) tls_failure_.clear();
  }
  // A search on a host also holds a thread here while it waits, so there is one for each search
  // that all places together may run: a pool of 4 with hosts of 8 and 2 makes 14.
  int workers = 0;
  for (const Place& place : places_) workers += place.capacity;
  for (int i = 0; i < workers; ++i)
    workers_.emplace_back([this](std::stop_token quit) { Work(quit); });
}

EngineService::~EngineService() {
  {
    std::lock_guard lock(mutex_);
    // Emptied first, so that a worker whose search is stopped finds no other to take.
    waiting_.clear();
    for (auto& [ticket, stop] : running_) stop.request_stop();
  }
  for (std::jthread& worker : workers_) worker.request_stop();
  // jthread joins each worker; a search in progress stops within a few milliseconds. The idle
  // engines go after that, each stopped and reaped.
}

void EngineService::Start(uint64_t ticket, SearchRequest request) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({ticket, next_order_++, std::move(request)});
  }
  // Only a worker of the right place may take it: every one looks.
  changed_.notify_all();
}

// The ticket may be waiting, running or finished, so each list is cleared of it under one lock. A
// running search is only asked to stop; Work sees the request under the same lock and drops its
// result, so none appears after this returns.
void EngineService::Cancel(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  std::erase_if(waiting_, [ticket](const Job& job) { return job.ticket == ticket; });
  if (auto it = running_.find(ticket); it != running_.end()) it->second.request_stop();
  std::erase_if(results_, [ticket](const EngineResult& r) { return r.ticket == ticket; });
  std::erase(started_, ticket);
}

std::vector<EngineResult> EngineService::TakeResults() {
  std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

std::vector<uint64_t> EngineService::TakeStarted() {
  std::lock_guard lock(mutex_);
  return std::exchange(started_, {});
}

// Counts the searches still waiting as well as those in progress.
int EngineService::Running() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waiting_.size() + running_.size());
}

int EngineService::MostAtOnce() {
  std::lock_guard lock(mutex_);
  return most_at_once_;
}

int EngineService::EngineProcesses() {
  std::lock_guard lock(mutex_);
  return engine_processes_;
}

int EngineService::HostsDown() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(places_.begin(), places_.end(), [](const Place& p) { return p.down; }));
}

// Until an engine has told its own name, the first host's address or the command's file name
// stands in: /usr/bin/engine gives engine.
std::string EngineService::OutsideEngineName() {
  if (!HasOutsideEngine()) return {};
  {
    std::lock_guard lock(mutex_);
    if (!engine_name_.empty()) return engine_name_;
  }
  if (settings_.uci_command.empty()) return settings_.hosts.front().Address();
  const std::string& program = settings_.uci_command[0];
  return program.substr(program.rfind('/') + 1);
}

// Picks the place with the most free room, the earlier one on a tie, or -1; the caller holds the
// mutex. With 1 free here and 3 on a host, the host gets it. A retry may exceed the limit on long
// searches, but goes to no place already tried.
int EngineService::PlaceFor(const SearchRequest& request, const std::vector<int>& tried,
                            bool retry) const {
  const bool local_engine = !settings_.uci_command.empty();
  // With hosts alone, the local pool searches with the built-in engine: for the searches that
  // want it, and for the others only as the last resort, while every host is left out.
  const bool every_host_down =
      std::all_of(places_.begin() + 1, places_.end(), [](const Place& p) { return p.down; });
  const bool builtin_last = request.outside_engine && !local_engine;
  auto has_room = [&](int i) {
    const Place& place = places_[i];
    return place.running < place.capacity &&
           (retry || IsShort(request) || place.long_running < place.long_limit) &&
           std::find(tried.begin(), tried.end(), i) == tried.end();
  };
  int best = -1;
  for (int i = 0; i < static_cast<int>(places_.size()); ++i) {
    const Place& place = places_[i];
    if (!has_room(i)) continue;
    if (place.host ? place.down || !request.outside_engine : builtin_last) continue;
    const int room = place.capacity - place.running;
    if (best < 0 || room > places_[best].capacity - places_[best].running) best = i;
  }
  // Without hosts, every_host_down is true as well, all_of being true of an empty range, so the
  // built-in engine still gets the search.
  if (best < 0 && builtin_last && (every_host_down || retry) && has_room(0)) best = 0;
  return best;
}

// Takes the job with the smallest turn among those a place can run now; one that finds no place is
// passed over and holds up nobody. Background searches come last, then the address served longest
// ago goes first, then the user, then the order of arrival. If one address was last served at turn
// 7 and another at 5, the second goes first even if it asked later.
EngineService::Choice EngineService::NextJob() {
  Choice best{waiting_.end(), -1};
  auto turn = [this](const Job& job) {
    return std::tuple(job.request.background, TurnOf(address_turn_, job.request.address),
                      TurnOf(user_turn_, job.request.user), job.order);
  };
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (best.job != waiting_.end() && !(turn(*it) < turn(*best.job))) continue;
    if (const int place = PlaceFor(it->request, {}, false); place >= 0) best = {it, place};
  }
  return best;
}

// Someone forgotten counts as never served, which matters little when they have nothing waiting.
// The queue is searched for each entry, so this is done only once the maps have grown.
void EngineService::ForgetOldTurns() {
  if (address_turn_.size() + user_turn_.size() <= kMostTurnsKept) return;
  auto asking = [this](auto member, const auto& key) {
    return std::any_of(waiting_.begin(), waiting_.end(),
                       [&](const Job& job) { return job.request.*member == key; });
  };
  std::erase_if(address_turn_,
                [&](const auto& entry) { return !asking(&SearchRequest::address, entry.first); });
  std::erase_if(user_turn_,
                [&](const auto& entry) { return !asking(&SearchRequest::user, entry.first); });
}

// Hands the engines over instead of destroying them, as the caller holds the mutex and stopping
// them takes time. next_expiry becomes the earliest time another falls due, or max when none is
// left.
std::vector<std::unique_ptr<UciEngine>> EngineService::ExpiredEngines(
    SteadyClock::time_point& next_expiry) {
  std::vector<std::unique_ptr<UciEngine>> expired;
  const auto now = SteadyClock::now();
  const auto rest = std::chrono::milliseconds(settings_.idle_engine_ms);
  next_expiry = SteadyClock::time_point::max();
  for (Place& place : places_) {
    for (auto it = place.idle.begin(); it != place.idle.end();) {
      if (now - it->since >= rest) {
        expired.push_back(std::move(it->engine));
        it = place.idle.erase(it);
      } else {
        next_expiry = std::min(next_expiry, it->since + rest);
        ++it;
      }
    }
  }
  return expired;
}

// Takes a slot on the host and marks it as being probed, so that no second worker tries it
// meanwhile; Probe gives both back. next_probe is the earliest retry still to come.
int EngineService::HostToProbe(SteadyClock::time_point& next_probe) {
  const auto now = SteadyClock::now();
  next_probe = SteadyClock::time_point::max();
  for (int i = 1; i < static_cast<int>(places_.size()); ++i) {
    Place& place = places_[i];
    if (!place.down || place.probing || place.running >= place.capacity) continue;
    if (place.retry_at > now) {
      next_probe = std::min(next_probe, place.retry_at);
      continue;
    }
    place.probing = true;
    ++place.running;
    return i;
  }
  return -1;
}

void EngineService::Work(std::stop_token quit) {
  for (;;) {
    Job job;
    int place = -1;
    int probe = -1;
    std::stop_source stop;
    std::vector<std::unique_ptr<UciEngine>> expired;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        // Looked at before each choice, so a worker told to quit takes nothing new.
        if (quit.stop_requested()) return;
        auto next_expiry = SteadyClock::time_point::max();
        expired = ExpiredEngines(next_expiry);
        if (!expired.empty()) break;
        auto next_probe = SteadyClock::time_point::max();
        if (probe = HostToProbe(next_probe); probe >= 0) break;
        if (const Choice next = NextJob(); next.place >= 0) {
          job = std::move(*next.job);
          waiting_.erase(next.job);
          place = next.place;
          ++places_[place].running;
          // Adds 1 for a long search and 0 for a short one; Release must subtract by the same
          // test.
          places_[place].long_running += !IsShort(job.request);
          ++turns_;
          address_turn_[job.request.address] = turns_;
          user_turn_[job.request.user] = turns_;
          ForgetOldTurns();
          // The copy shares its state with this worker's own stop source, so a stop asked through
          // running_ reaches the search.
          running_.emplace(job.ticket, stop);
          started_.push_back(job.ticket);
          most_at_once_ = std::max(most_at_once_, static_cast<int>(running_.size()));
          break;
        }
        // An engine put back to rest since then has an expiry that this wait knows nothing of; the
        // counter ends the wait so that the time is worked out again.
        const uint64_t seen = idle_changes_;
        auto ready = [&] { return idle_changes_ != seen || NextJob().place >= 0; };
        const auto until = std::min(next_expiry, next_probe);
        if (until == SteadyClock::time_point::max())
          changed_.wait(lock, quit, ready);
        else
          changed_.wait_until(lock, quit, until, ready);
      }
    }
    if (!expired.empty()) {
      // Stopping an engine takes a moment; no one waits on the lock meanwhile.
      const int stopped = static_cast<int>(expired.size());
      expired.clear();
      // Lowered only now, so the count includes engines until they have really stopped.
      std::lock_guard lock(mutex_);
      engine_processes_ -= stopped;
      continue;
    }
    if (probe >= 0) {
      Probe(probe);
      continue;
    }
    // Tells the owner that a started ticket is there to take. Called without the lock, so the
    // owner may call back into the service.
    if (wake_) wake_();
    // Run may move the search to another place, or to none, and changes place to match; the
    // release below must use the new value.
    EngineResult result = Run(job, place, stop.get_token());
    {
      std::lock_guard lock(mutex_);
      Release(place, job.request);
      running_.erase(job.ticket);
      // Checked under the lock that Cancel takes: either the stop is seen here, or Cancel finds
      // the result in the list and removes it.
      if (!stop.stop_requested()) results_.push_back(std::move(result));
    }
    // A place is free for another search, maybe one only it may take.
    changed_.notify_all();
    if (wake_) wake_();
  }
}

// The caller holds the mutex. A place of -1 means that Run has already given it back.
void EngineService::Release(int place, const SearchRequest& request) {
  if (place < 0) return;
  --places_[place].running;
  places_[place].long_running -= !IsShort(request);
}

std::unique_ptr<UciEngine> EngineService::BorrowEngine(int place, SteadyClock::time_point by,
                                                       std::stop_token stop, std::string& failure) {
  {
    std::lock_guard lock(mutex_);
    std::vector<IdleEngine>& idle = places_[place].idle;
    if (!idle.empty()) {
      // The engine used last goes first, so the surplus ones stay unused and reach their expiry.
      std::unique_ptr<UciEngine> engine = std::move(idle.back().engine);
      idle.pop_back();
      return engine;
    }
  }
  std::unique_ptr<UciEngine> engine;
  if (const EngineHost* host = places_[place].host) {
    UciTimeouts timeouts = settings_.uci_timeouts;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(by - SteadyClock::now());
    // The start may take no longer than what is left until by: with 300 ms left, a setting of 5000
    // becomes 300, and a time already past becomes 0.
    timeouts.start_ms = std::min<int64_t>(timeouts.start_ms, std::max<int64_t>(left.count(), 0));
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeouts.start_ms);
    std::unique_ptr<LineLink> link;
    if (host->tls && !tls_)
      failure = tls_failure_;
    else
      link = ConnectEngineHost(*host, tls_.get(), deadline, stop, failure);
    if (link) engine = UciEngine::Start(std::move(link), timeouts, stop, failure);
  } else {
    engine = UciEngine::Start(settings_.uci_command, settings_.uci_timeouts, stop, failure);
  }
  if (engine) {
    std::lock_guard lock(mutex_);
    // Only new engines are counted; one taken from the idle list already is.
    ++engine_processes_;
    if (!engine->Name().empty()) engine_name_ = engine->Name();
  }
  return engine;
}

// Tries a host that is down, on the slot HostToProbe took. A host that answers is up again, its
// retry delay is reset, and the new connection is kept for the next search.
void EngineService::Probe(int place) {
  std::string failure;
  std::stop_source never;
  auto engine = BorrowEngine(
      place, SteadyClock::now() + std::chrono::milliseconds(settings_.uci_timeouts.start_ms),
      never.get_token(), failure);
  {
    std::lock_guard lock(mutex_);
    Place& host = places_[place];
    --host.running;
    host.probing = false;
    if (engine) {
      host.down = false;
      host.retry_ms = settings_.host_retry_ms;
      host.idle.push_back({std::move(engine), SteadyClock::now()});
      ++idle_changes_;
    } else {
      host.failure = std::move(failure);
      host.retry_at = SteadyClock::now() + std::chrono::milliseconds(host.retry_ms);
      // Doubled after use, so the waits grow as 1000, 2000, 4000 up to the limit.
      host.retry_ms = std::min(host.retry_ms * 2, kHostRetryMostMs);
    }
  }
  changed_.notify_all();
}

// Tries outside engines one after another, changing held as the search moves, and ends with the
// built-in engine when none gives a move. A stopped search returns early with an empty move, which
// Work drops.
EngineResult EngineService::Run(const Job& job, int& held, std::stop_token stop) {
  const SearchRequest& request = job.request;
  EngineResult result{job.ticket, Move{}, 0, {}, {}};
  // The search and its retries end by then, the last (the built-in engine's) in its time.
  constexpr int64_t kClockMarginMs = 50;
  const auto clock_end = request.clock_ms > 0
                             ? SteadyClock::now() + std::chrono::milliseconds(
                                                        request.clock_ms * 9 / 10 - kClockMarginMs)
                             : SteadyClock::time_point::max();
  auto left_ms = [&] {
    if (clock_end == SteadyClock::time_point::max()) return std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(clock_end - SteadyClock::now())
               .count());
  };
  // The time of a search that leaves room for one more after it.
  auto time_for_one = [&] {
    // A third of the time left, but no more than asked for. A clock of 10000 ms leaves 10000 * 9 /
    // 10 - 50 = 8950 ms, so a request for 5000 gets 2983 and one for 1000 gets all of it. Without
    // a clock the request's own time holds.
    return std::clamp<int64_t>(left_ms() / 3, 1, std::max<int64_t>(request.time_ms, 1));
  };
  const bool local_engine = !settings_.uci_command.empty();
  std::string failure;
  std::vector<int> tried;
  // Passes straight to the built-in engine when the request wants it or when the place has no
  // outside engine.
  while (request.outside_engine && held >= 0 && (places_[held].host || local_engine)) {
    const int place = held;
    const EngineHost* host = places_[place].host;
    UciGo go{time_for_one()};
    // Of the time beyond two searches, an engine that stalls may take half: the other half is
    // for the next one to start in.
    const int64_t spare = std::max<int64_t>(0, left_ms() - 2 * go.movetime_ms - kClockMarginMs) / 2;
    go.grace_ms = std::min(settings_.uci_timeouts.grace_ms, spare);
    const auto start_by = SteadyClock::now() + std::chrono::milliseconds(std::min(
                                                   spare, settings_.uci_timeouts.start_ms));
    std::string why;
    std::unique_ptr<UciEngine> engine = BorrowEngine(place, start_by, stop, why);
    UciAnswer answer;
    if (engine) {
      answer = engine->BestMove(request.pos, request.moves, go, stop);
      why = std::move(answer.failure);
      if (answer.move) result.engine_name = engine->Name();
    }
    std::vector<IdleEngine> dropped;  // stopped once the lock is let go
    {
      std::lock_guard lock(mutex_);
      // An answer can carry both a move and a failure: the move is used, but the engine is not
      // kept.
      if (engine && why.empty()) {
        places_[place].idle.push_back({std::move(engine), SteadyClock::now()});
        ++idle_changes_;
      } else if (engine) {
        // An engine that misbehaved once is not trusted with the next search.
        dropped.push_back({std::move(engine), {}});
      }
      // A cancelled search says nothing about the host, so it does not mark it down.
      if (!answer.move && !stop.stop_requested() && host) {
        // A host that failed is left out, its other connections with it, until it answers.
        Place& down = places_[place];
        // A host already down keeps its retry time; otherwise several connections failing one
        // after another would keep putting off the probe.
        if (!down.down)
          down.retry_at = SteadyClock::now() + std::chrono::milliseconds(down.retry_ms);
        down.down = true;
        down.failure = why;
        std::move(down.idle.begin(), down.idle.end(), std::back_inserter(dropped));
        down.idle.clear();
      }
      engine_processes_ -= static_cast<int>(dropped.size());
    }
    dropped.clear();
    // An idle engine has a time to be stopped at, which a waiting worker must see.
    changed_.notify_all();
    if (answer.move) {
      result.move = *answer.move;
      result.outside = true;
      result.score = answer.score.value_or(0);
      result.scored = answer.score.has_value();
      return result;
    }
    if (stop.stop_requested()) return result;
    failure = host ? "at " + host->Address() + " " + why : why;
    // Another engine with room takes the search at once, and the place it had goes free; an
    // outside command that failed with none to take over leaves it to the built-in engine.
    std::lock_guard lock(mutex_);
    tried.push_back(place);
    const int next = PlaceFor(request, tried, true);
    // Leaving here keeps the local slot for the built-in search below. After a host fails with no
    // other place free, the slot is released instead, held becomes -1, and the built-in search
    // runs without a place.
    if (next < 0 && !host) break;
    Release(place, request);
    held = next;
    if (held >= 0) {
      ++places_[held].running;
      places_[held].long_running += !IsShort(request);
    }
  }
  if (stop.stop_requested()) return result;
  // No engine was tried, so the message takes its reason from the first host that is down.
  if (failure.empty() && request.outside_engine && !local_engine && !settings_.hosts.empty()) {
    // Come to the built-in engine for want of a host that answers.
    std::lock_guard lock(mutex_);
    const auto down =
        std::find_if(places_.begin() + 1, places_.end(), [](const Place& p) { return p.down; });
    if (down != places_.end()) failure = "at " + down->host->Address() + " " + down->failure;
  }
  // Set even though a move follows, so the owner can tell that the built-in engine stood in and
  // why.
  result.outside_failure = std::move(failure);
  const SearchOutcome outcome =
      Search(request.pos, request.history, {time_for_one(), 64, request.repetition}, stop);
  result.move = outcome.best;
  result.score = outcome.score;
  return result;
}

}  // namespace qsrv
