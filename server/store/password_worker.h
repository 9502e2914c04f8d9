// Argon2id hashes made and checked away from the I/O thread, by a few workers at once, so that
// at most that many hashes' memory (64 MiB each at the interactive cost) is in use, the jobs
// taken in the order asked. A user has at most one job waiting (a later one takes its place), and
// the jobs of a user who has gone are dropped unhashed, so that connections that send a password
// and hang up cannot queue work for hours ahead of those who stay. The next job is that of the
// address served least lately, so that a crowd of guessers from a few addresses waits behind
// itself, not ahead of a user from anywhere else. At the least cost (tests, fuzzing) each job is
// done at once on the caller's thread, its result waiting all the same for Take, so that a run goes
// the same way every time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "server/net/sessions.h"
#include "server/store/accounts.h"

namespace qsrv {

// A password to check against a hash, or (without a hash) to hash for a user.
struct PasswordJob {
  UserId user = 0;
  std::optional<std::string> hash;
  std::string password;
  std::string address;  // the user's, whose turn it shares
};

// The check's answer, or the new hash (none when it could not be made).
struct PasswordDone {
  UserId user = 0;
  bool checked = false;  // a check rather than a new hash
  bool matches = false;
  std::optional<std::string> hash;
};

class PasswordWorker {
 public:
  // `workers` threads, at least one.
  PasswordWorker(PasswordCost cost, int workers);
  PasswordWorker(const PasswordWorker&) = delete;
  PasswordWorker& operator=(const PasswordWorker&) = delete;

  // In place of any job of the same user's still waiting.
  void Submit(PasswordJob job);
  // The user is gone: its waiting job is dropped, and the result of one running is not kept.
  void Forget(UserId user);
  std::vector<PasswordDone> Take();
  // Jobs asked for whose results have not been taken.
  bool Busy();
  // The most jobs that were done at once so far.
  int MostAtOnce();

 private:
  PasswordDone Do(const PasswordJob& job) const;
  // A job being done, and whether its user has gone meanwhile.
  struct Running {
    UserId user = 0;
    bool forgotten = false;
  };
  // The waiting job to do next: that of the address served least lately whose user has no job
  // running; none when every waiting job's user has one. The lock held.
  std::deque<PasswordJob>::iterator Next();
  void Work(std::stop_token stop);

  PasswordCost cost_;
  std::mutex mutex_;
  std::condition_variable_any queued_;
  std::deque<PasswordJob> waiting_;
  std::vector<Running> running_;
  size_t most_running_ = 0;
  std::vector<PasswordDone> done_;
  // When each address last had a job taken, as a count of jobs taken.
  std::map<std::string, uint64_t> served_;
  uint64_t taken_ = 0;
  std::vector<std::jthread> workers_;  // last: stopped and joined before the rest goes
};

// How many workers a machine of this many cores gives the passwords when the engine's pool has
// `engine_pool` threads: the cores the pool leaves free, and at least a quarter of them (a storm
// of logins then slows the engine's searches by about a quarter at most, and only while it
// lasts), one at least and at most kMostPasswordWorkers.
constexpr int kMostPasswordWorkers = 8;  // 512 MiB of hashes at the interactive cost
int PasswordWorkersFor(unsigned cores, int engine_pool);

}  // namespace qsrv
