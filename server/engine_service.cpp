#include "server/engine_service.h"

namespace qsrv {

EngineService::EngineService(std::function<void()> wake) : wake_(std::move(wake)) {}

EngineService::~EngineService() {
  std::map<uint64_t, std::jthread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  // jthread asks each search to stop and joins it.
}

void EngineService::Start(uint64_t ticket, const Position& pos, std::vector<SeenPosition> history,
                          int64_t time_ms) {
  std::lock_guard lock(mutex_);
  threads_.emplace(ticket, std::jthread([this, ticket, pos, history = std::move(history),
                                         time_ms](std::stop_token stop) {
                     const SearchOutcome outcome = Search(pos, history, {time_ms, 64}, stop);
                     {
                       std::lock_guard inner(mutex_);
                       finished_.push_back(ticket);
                       if (!stop.stop_requested()) results_.push_back({ticket, outcome.best});
                     }
                     wake_();
                   }));
}

void EngineService::Cancel(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  if (auto it = threads_.find(ticket); it != threads_.end()) it->second.request_stop();
  std::erase_if(results_, [ticket](const EngineResult& r) { return r.ticket == ticket; });
}

std::vector<EngineResult> EngineService::TakeResults() {
  std::vector<std::jthread> done;
  std::vector<EngineResult> results;
  {
    std::lock_guard lock(mutex_);
    for (uint64_t ticket : finished_) {
      if (auto it = threads_.find(ticket); it != threads_.end()) {
        done.push_back(std::move(it->second));
        threads_.erase(it);
      }
    }
    finished_.clear();
    results.swap(results_);
  }
  // Joined outside the lock: each of these has already left its search.
  return results;
}

int EngineService::Running() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(threads_.size());
}

}  // namespace qsrv
