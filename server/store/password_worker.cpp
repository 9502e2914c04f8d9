#include "server/store/password_worker.h"

#include <algorithm>
#include <utility>

namespace qsrv {

PasswordWorker::PasswordWorker(PasswordCost cost) : cost_(cost) {
  if (cost_ != PasswordCost::kLeast)
    worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
}

PasswordDone PasswordWorker::Do(const PasswordJob& job) const {
  if (job.hash) return {job.user, true, PasswordMatches(*job.hash, job.password), std::nullopt};
  return {job.user, false, false, HashPassword(job.password, cost_)};
}

void PasswordWorker::Submit(PasswordJob job) {
  if (!worker_.joinable()) {
    PasswordDone done = Do(job);
    std::lock_guard lock(mutex_);
    done_.push_back(std::move(done));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const PasswordJob& j) { return j.user == job.user; });
    if (same != waiting_.end())
      *same = std::move(job);
    else
      waiting_.push_back(std::move(job));
  }
  queued_.notify_one();
}

void PasswordWorker::Forget(UserId user) {
  std::lock_guard lock(mutex_);
  std::erase_if(waiting_, [user](const PasswordJob& job) { return job.user == user; });
  std::erase_if(done_, [user](const PasswordDone& done) { return done.user == user; });
  if (running_ > 0 && running_user_ == user) running_forgotten_ = true;
}

std::vector<PasswordDone> PasswordWorker::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

bool PasswordWorker::Busy() {
  std::lock_guard lock(mutex_);
  return !waiting_.empty() || running_ > 0 || !done_.empty();
}

std::deque<PasswordJob>::iterator PasswordWorker::Next() {
  auto next = waiting_.begin();
  uint64_t next_served = UINT64_MAX;
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    const auto served = served_.find(it->address);
    const uint64_t at = served == served_.end() ? 0 : served->second;
    if (at < next_served) {
      next = it;
      next_served = at;
    }
  }
  // Forgetting every address now and then keeps the record small; it only orders turns.
  if (served_.size() > 4096) served_.clear();
  served_[next->address] = ++taken_;
  return next;
}

void PasswordWorker::Work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (queued_.wait(lock, stop, [this] { return !waiting_.empty(); })) {
    const auto next = Next();
    const PasswordJob job = std::move(*next);
    waiting_.erase(next);
    ++running_;
    running_user_ = job.user;
    running_forgotten_ = false;
    lock.unlock();
    PasswordDone done = Do(job);
    lock.lock();
    --running_;
    if (!running_forgotten_) done_.push_back(std::move(done));
  }
}

}  // namespace qsrv
