/*
 * A search moves from waiting_ to running_ to results_, all guarded by mutex_, until it is
 * collected or cancelled. Start fills the queue, Work takes from it and calls Run without the
 * lock, so that searches run side by side, and TakeResults empties what came out. Each running
 * search has its own stop source, apart from the token that ends its worker.
 */
#include "server/engine_service.h"

#include <algorithm>

namespace qsrv {

int PoolSizeFor(int wanted, unsigned cores) {
  // hardware_concurrency may give 0 when the count is unknown, and the pool still needs one
  // worker. A wish of 8 on 4 cores gives 4.
  const int most = std::max(1, static_cast<int>(cores));
  return wanted > 0 ? std::min(wanted, most) : most;
}

EngineService::EngineService(std::function<void()> wake, EngineSettings settings)
    : wake_(std::move(wake)), settings_(std::move(settings)) {
  const int size = PoolSizeFor(settings_.threads, std::thread::hardware_concurrency());
  for (int i = 0; i < size; ++i)
    workers_.emplace_back([this](std::stop_token quit) { Work(quit); });
}

EngineService::~EngineService() {
  {
    std::lock_guard lock(mutex_);
    // Emptied before the workers are told to quit: the wait in Work returns true for a waiting job
    // even after a stop request, and that search would still be run.
    waiting_.clear();
    for (auto& [ticket, stop] : running_) stop.request_stop();
  }
  for (std::jthread& worker : workers_) worker.request_stop();
  // jthread joins each worker; a search in progress stops within a few milliseconds.
}

void EngineService::Start(uint64_t ticket, SearchRequest request) {
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({ticket, std::move(request)});
  }
  queued_.notify_one();
}

void EngineService::Cancel(uint64_t ticket) {
  // One lock covers all three places, and Work checks for the stop under the same lock, so no
  // result for the ticket turns up once this returns.
  std::lock_guard lock(mutex_);
  std::erase_if(waiting_, [ticket](const Job& job) { return job.ticket == ticket; });
  if (auto it = running_.find(ticket); it != running_.end()) it->second.request_stop();
  std::erase_if(results_, [ticket](const EngineResult& r) { return r.ticket == ticket; });
}

std::vector<EngineResult> EngineService::TakeResults() {
  std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

int EngineService::Running() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waiting_.size() + running_.size());
}

int EngineService::MostAtOnce() {
  std::lock_guard lock(mutex_);
  return most_at_once_;
}

std::string EngineService::OutsideEngineName() const {
  if (settings_.uci_command.empty()) return {};
  const std::string& program = settings_.uci_command[0];
  return program.substr(program.rfind('/') + 1);
}

void EngineService::Work(std::stop_token quit) {
  // The worker's own outside engine, started when first needed and kept between searches.
  std::unique_ptr<UciEngine> engine;
  for (;;) {
    Job job;
    std::stop_source stop;
    {
      std::unique_lock lock(mutex_);
      if (!queued_.wait(lock, quit, [this] { return !waiting_.empty(); })) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      // The map's copy shares its state with stop, which is how Cancel reaches the search. Tickets
      // of running searches must differ, since emplace keeps the first.
      running_.emplace(job.ticket, stop);
      most_at_once_ = std::max(most_at_once_, static_cast<int>(running_.size()));
    }
    EngineResult result = Run(job, engine, stop.get_token());
    {
      std::lock_guard lock(mutex_);
      running_.erase(job.ticket);
      if (!stop.stop_requested()) results_.push_back(std::move(result));
    }
    // Called without the lock, so that wake_ may itself call TakeResults; a cancelled search wakes
    // too.
    if (wake_) wake_();
  }
}

EngineResult EngineService::Run(const Job& job, std::unique_ptr<UciEngine>& engine,
                                std::stop_token stop) {
  const SearchRequest& request = job.request;
  EngineResult result{job.ticket, Move{}, {}};
  if (request.outside_engine && HasOutsideEngine()) {
    std::string failure;
    if (!engine)
      engine = UciEngine::Start(settings_.uci_command, settings_.uci_timeouts, stop, failure);
    if (engine) {
      UciAnswer answer = engine->BestMove(request.pos, request.moves, {request.time_ms}, stop);
      if (answer.move) {
        result.move = *answer.move;
        return result;
      }
      failure = std::move(answer.failure);
      // An engine that misbehaved once is not trusted with the next search.
      if (!failure.empty()) engine.reset();
    }
    // A cancelled search skips the built-in engine; Work drops its null move.
    if (stop.stop_requested()) return result;
    result.outside_failure = std::move(failure);
  }
  result.move = Search(request.pos, request.history, {request.time_ms, 64}, stop).best;
  return result;
}

}  // namespace qsrv
