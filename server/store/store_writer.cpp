/*
 * Queue numbers each write and passes it to a single thread, which runs the writes in batches and
 * files their results with the callbacks. The callbacks run later, on whichever thread calls
 * TakeResults or Settled. Without a wake function there is no thread, and Queue writes and calls
 * back before it returns.
 */
#include "server/store/store_writer.h"

#include <utility>

namespace qsrv {

StoreWriter::StoreWriter(Database& db, std::function<void()> wake)
    : db_(db), wake_(std::move(wake)) {
  if (wake_) worker_ = std::jthread([this](std::stop_token stop) { Work(stop); });
}

StoreWriter::~StoreWriter() {
  if (!worker_.joinable()) return;
  // What is queued is still written: the stop only ends the wait once the queue is empty.
  worker_.request_stop();
  worker_.join();
}

uint64_t StoreWriter::Queue(Write write, Then then) {
  if (!worker_.joinable()) {
    const base::Status status = write(db_);
    uint64_t number = 0;
    {
      std::lock_guard lock(mutex_);
      number = done_ = ++asked_;
    }
    if (then) then(status);
    return number;
  }
  uint64_t number = 0;
  {
    std::lock_guard lock(mutex_);
    queued_.push_back({std::move(write), std::move(then)});
    number = ++asked_;
  }
  queued_cv_.notify_one();
  return number;
}

uint64_t StoreWriter::Done() {
  std::lock_guard lock(mutex_);
  return done_;
}

void StoreWriter::TakeResults() {
  std::vector<Finished> finished;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that the callbacks run without the mutex and may call Queue themselves.
    finished.swap(finished_);
  }
  for (Finished& f : finished)
    if (f.then) f.then(f.status);
}

Database& StoreWriter::Settled() {
  {
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [this] { return done_ == asked_; });
  }
  TakeResults();
  return db_;
}

void StoreWriter::Work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_cv_.wait(lock, stop, [this] { return !queued_.empty(); });
    if (queued_.empty()) return;  // stopped, and nothing left to write
    std::deque<Queued> batch = std::exchange(queued_, {});
    lock.unlock();
    std::vector<Finished> finished;
    finished.reserve(batch.size());
    // Runs unlocked, so Queue need not wait for the disk; writes asked for meanwhile form the next
    // batch.
    for (Queued& q : batch) finished.push_back({std::move(q.then), q.write(db_)});
    lock.lock();
    for (Finished& f : finished) finished_.push_back(std::move(f));
    // Raised under the same lock that files the results, so Settled finds them all once the counts
    // agree.
    done_ += batch.size();
    done_cv_.notify_all();
    lock.unlock();
    wake_();
    lock.lock();
  }
}

}  // namespace qsrv
