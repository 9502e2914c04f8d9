#include "server/engine/engine_service.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace qsrv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Turns of addresses and users no longer asking are forgotten past this many.
constexpr size_t kMostTurnsKept = 4096;

bool IsShort(const SearchRequest& request) {
  return request.time_ms <= kShortSearchMs && !request.background;
}

template <typename Key>
uint64_t TurnOf(const std::map<Key, uint64_t>& turns, const Key& key) {
  const auto it = turns.find(key);
  return it == turns.end() ? 0 : it->second;
}

}  // namespace

int PoolSizeFor(int wanted, unsigned cores) {
  const int most = std::max(1, static_cast<int>(cores));
  return wanted > 0 ? std::min(wanted, most) : most;
}

int LongSearchLimit(int pool_size) {
  if (pool_size <= 1) return 1;
  return pool_size - std::max(1, pool_size / 4);
}

EngineService::EngineService(std::function<void()> wake, EngineSettings settings)
    : wake_(std::move(wake)), settings_(std::move(settings)) {
  const int size = PoolSizeFor(settings_.threads, std::thread::hardware_concurrency());
  long_limit_ = LongSearchLimit(size);
  for (int i = 0; i < size; ++i)
    workers_.emplace_back([this](std::stop_token quit) { Work(quit); });
}

EngineService::~EngineService() {
  {
    std::lock_guard lock(mutex_);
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
  changed_.notify_one();
}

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

std::string EngineService::OutsideEngineName() {
  if (settings_.uci_command.empty()) return {};
  {
    std::lock_guard lock(mutex_);
    if (!engine_name_.empty()) return engine_name_;
  }
  const std::string& program = settings_.uci_command[0];
  return program.substr(program.rfind('/') + 1);
}

std::vector<EngineService::Job>::iterator EngineService::NextJob() {
  auto best = waiting_.end();
  auto turn = [this](const Job& job) {
    return std::tuple(job.request.background, TurnOf(address_turn_, job.request.address),
                      TurnOf(user_turn_, job.request.user), job.order);
  };
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (!IsShort(it->request) && long_running_ >= long_limit_) continue;
    if (best == waiting_.end() || turn(*it) < turn(*best)) best = it;
  }
  return best;
}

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

std::vector<std::unique_ptr<UciEngine>> EngineService::ExpiredEngines(
    SteadyClock::time_point& next_expiry) {
  std::vector<std::unique_ptr<UciEngine>> expired;
  const auto now = SteadyClock::now();
  const auto rest = std::chrono::milliseconds(settings_.idle_engine_ms);
  next_expiry = SteadyClock::time_point::max();
  for (auto it = idle_engines_.begin(); it != idle_engines_.end();) {
    if (now - it->since >= rest) {
      expired.push_back(std::move(it->engine));
      it = idle_engines_.erase(it);
    } else {
      next_expiry = std::min(next_expiry, it->since + rest);
      ++it;
    }
  }
  return expired;
}

void EngineService::Work(std::stop_token quit) {
  for (;;) {
    Job job;
    std::stop_source stop;
    std::vector<std::unique_ptr<UciEngine>> expired;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (quit.stop_requested()) return;
        auto next_expiry = SteadyClock::time_point::max();
        expired = ExpiredEngines(next_expiry);
        if (!expired.empty()) break;
        if (const auto next = NextJob(); next != waiting_.end()) {
          job = std::move(*next);
          waiting_.erase(next);
          ++turns_;
          address_turn_[job.request.address] = turns_;
          user_turn_[job.request.user] = turns_;
          ForgetOldTurns();
          running_.emplace(job.ticket, stop);
          long_running_ += !IsShort(job.request);
          started_.push_back(job.ticket);
          most_at_once_ = std::max(most_at_once_, static_cast<int>(running_.size()));
          break;
        }
        const uint64_t seen = idle_changes_;
        auto ready = [&] { return idle_changes_ != seen || NextJob() != waiting_.end(); };
        if (next_expiry == SteadyClock::time_point::max())
          changed_.wait(lock, quit, ready);
        else
          changed_.wait_until(lock, quit, next_expiry, ready);
      }
    }
    if (!expired.empty()) {
      // Stopping an engine takes a moment; no one waits on the lock meanwhile.
      const int stopped = static_cast<int>(expired.size());
      expired.clear();
      std::lock_guard lock(mutex_);
      engine_processes_ -= stopped;
      continue;
    }
    if (wake_) wake_();
    EngineResult result = Run(job, stop.get_token());
    {
      std::lock_guard lock(mutex_);
      running_.erase(job.ticket);
      long_running_ -= !IsShort(job.request);
      if (!stop.stop_requested()) results_.push_back(std::move(result));
    }
    // A long search's worker is free for another long one.
    changed_.notify_one();
    if (wake_) wake_();
  }
}

EngineResult EngineService::Run(const Job& job, std::stop_token stop) {
  const SearchRequest& request = job.request;
  EngineResult result{job.ticket, Move{}, 0, {}, {}};
  if (request.outside_engine && HasOutsideEngine()) {
    std::unique_ptr<UciEngine> engine;
    {
      std::lock_guard lock(mutex_);
      if (!idle_engines_.empty()) {
        engine = std::move(idle_engines_.back().engine);
        idle_engines_.pop_back();
      }
    }
    std::string failure;
    if (!engine) {
      engine = UciEngine::Start(settings_.uci_command, settings_.uci_timeouts, stop, failure);
      if (engine) {
        std::lock_guard lock(mutex_);
        ++engine_processes_;
        if (!engine->Name().empty()) engine_name_ = engine->Name();
      }
    }
    if (engine) {
      UciAnswer answer = engine->BestMove(request.pos, request.moves, {request.time_ms}, stop);
      if (answer.move) {
        result.move = *answer.move;
        result.engine_name = engine->Name();
        result.outside = true;
        result.score = answer.score.value_or(0);
        result.scored = answer.score.has_value();
      }
      failure = std::move(answer.failure);
      if (failure.empty()) {
        std::lock_guard lock(mutex_);
        idle_engines_.push_back({std::move(engine), SteadyClock::now()});
        ++idle_changes_;
      } else {
        // An engine that misbehaved once is not trusted with the next search.
        engine.reset();
        std::lock_guard lock(mutex_);
        --engine_processes_;
      }
      // An idle engine has a time to be stopped at, which a waiting worker must see.
      changed_.notify_all();
      if (answer.move) return result;
    }
    if (stop.stop_requested()) return result;
    result.outside_failure = std::move(failure);
  }
  const SearchOutcome outcome =
      Search(request.pos, request.history, {request.time_ms, 64, request.repetition}, stop);
  result.move = outcome.best;
  result.score = outcome.score;
  return result;
}

}  // namespace qsrv
