// The database's writes made on a thread of their own, in the order they are asked for, so that
// the I/O thread never waits for the disk: each write is queued with what is to be done with
// its result, which the I/O thread does when it takes the results (the writer wakes it for
// them). A read waits for the writes asked before it, so that it sees them; reads are few (a
// login, a resume, a record looked at). Without a wake every write is made at once on the
// caller's thread and its result handed on at once, so that a run goes the same way every time
// (tests). Whatever is queued is written before the writer goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/result.h"
#include "server/store/database.h"

namespace qsrv {

class StoreWriter {
 public:
  using Write = std::function<base::Status(Database&)>;
  // Done on the I/O thread with the write's result.
  using Then = std::function<void(const base::Status&)>;

  // `wake` is called from the writer's thread once a write is done.
  StoreWriter(Database& db, std::function<void()> wake);
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // The write's number: writes are numbered from 1 in the order asked.
  uint64_t Queue(Write write, Then then = {});
  // How many writes are done: those numbered up to this.
  uint64_t Done();
  // Hands on the results of the writes done since it was last called.
  void TakeResults();
  // The database once every write asked for is done and its result handed on: for reads.
  Database& Settled();
  // Why reads failed since last asked, without waiting for the writes.
  std::vector<base::Error> TakeReadErrors() { return db_.TakeReadErrors(); }

 private:
  struct Queued {
    Write write;
    Then then;
  };
  struct Finished {
    Then then;
    base::Status status;
  };
  void Work(std::stop_token stop);

  Database& db_;
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable_any queued_cv_;
  std::condition_variable done_cv_;
  std::deque<Queued> queued_;
  std::vector<Finished> finished_;
  uint64_t asked_ = 0;
  uint64_t done_ = 0;
  std::jthread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace qsrv
