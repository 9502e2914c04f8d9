/*
 * With workers, Submit puts a job on the waiting list and wakes a thread. Work lets Next choose a
 * job, notes its user as running, computes the answer with Do and leaves it for Take. One mutex
 * guards all these lists but is never held while hashing, so callers wait only for short list
 * changes. Forget has to reach a job at each stage, which is why running jobs are listed too.
 */
#include "server/store/password_worker.h"

#include <algorithm>
#include <utility>

namespace qsrv {

PasswordWorker::PasswordWorker(PasswordCost cost, int workers) : cost_(cost) {
  // With no threads, workers_ stays empty, and that is what Submit goes by to do the job itself.
  if (cost_ == PasswordCost::kLeast) return;
  for (int i = 0; i < std::max(1, workers); ++i)
    workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
}

PasswordDone PasswordWorker::Do(const PasswordJob& job) const {
  // Reads just the job and cost_, which is fixed after construction, so it needs no lock.
  if (job.hash) return {job.user, true, PasswordMatches(*job.hash, job.password), std::nullopt};
  return {job.user, false, false, HashPassword(job.password, cost_)};
}

void PasswordWorker::Submit(PasswordJob job) {
  if (workers_.empty()) {
    PasswordDone done = Do(job);
    std::lock_guard lock(mutex_);
    done_.push_back(std::move(done));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const PasswordJob& j) { return j.user == job.user; });
    // The newer job keeps the older one's place in the queue. A job already running is not
    // touched, so a user can have one running and one waiting.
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
  // A hash under way cannot be broken off; the mark makes Work drop its result.
  for (Running& running : running_)
    if (running.user == user) running.forgotten = true;
}

std::vector<PasswordDone> PasswordWorker::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(done_, {});
}

bool PasswordWorker::Busy() {
  std::lock_guard lock(mutex_);
  return !waiting_.empty() || !running_.empty() || !done_.empty();
}

int PasswordWorker::MostAtOnce() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(most_running_);
}

std::deque<PasswordJob>::iterator PasswordWorker::Next() {
  auto next = waiting_.end();
  uint64_t next_served = UINT64_MAX;
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    const bool user_running = std::any_of(running_.begin(), running_.end(),
                                          [&](const Running& r) { return r.user == it->user; });
    if (user_running) continue;
    const auto served = served_.find(it->address);
    const uint64_t at = served == served_.end() ? 0 : served->second;
    // The strict comparison leaves ties to the job queued first. With addresses served at 5 and 3
    // and one not on record (0), the last is chosen.
    if (next == waiting_.end() || at < next_served) {
      next = it;
      next_served = at;
    }
  }
  if (next == waiting_.end()) return next;
  // Forgetting every address now and then keeps the record small; it only orders turns.
  if (served_.size() > 4096) served_.clear();
  // Counting starts at 1, so 0 stays below every recorded turn.
  served_[next->address] = ++taken_;
  return next;
}

void PasswordWorker::Work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // Set by the wait's predicate; it stays valid because the lock is held from there until the
  // erase.
  std::deque<PasswordJob>::iterator next;
  // Once stopped, nothing more is started: the jobs still waiting are for users who go too.
  while (queued_.wait(lock, stop, [&] { return (next = Next()) != waiting_.end(); }) &&
         !stop.stop_requested()) {
    const PasswordJob job = std::move(*next);
    waiting_.erase(next);
    running_.push_back({job.user, false});
    most_running_ = std::max(most_running_, running_.size());
    lock.unlock();
    PasswordDone done = Do(job);
    lock.lock();
    // Searched for afresh, since other workers may have changed the vector meanwhile. Next skips
    // users with a running job, so one entry at most fits.
    const auto mine = std::find_if(running_.begin(), running_.end(),
                                   [&](const Running& r) { return r.user == job.user; });
    if (!mine->forgotten) done_.push_back(std::move(done));
    running_.erase(mine);
    // A job of the same user's may have waited for this one.
    queued_.notify_one();
  }
}

int PasswordWorkersFor(unsigned cores, int engine_pool) {
  const int all = static_cast<int>(cores);
  return std::clamp(std::max(all - engine_pool, all / 4), 1, kMostPasswordWorkers);
}

}  // namespace qsrv
