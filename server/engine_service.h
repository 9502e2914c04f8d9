// Runs engine searches away from the I/O thread: each search gets a thread of its own, so a
// long search for one user never holds up another. Finished searches are collected by the
// I/O thread with TakeResults; the wake function (called on the search's thread) tells it
// to look.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/position.h"
#include "server/search.h"

namespace qsrv {

// The move a finished search chose, under the ticket it was started with.
struct EngineResult {
  uint64_t ticket = 0;
  Move move;  // null when the position had no legal move
};

// The searches in progress, one thread each, and the results not yet collected.
class EngineService {
 public:
  explicit EngineService(std::function<void()> wake = [] {});
  ~EngineService();
  EngineService(const EngineService&) = delete;
  EngineService& operator=(const EngineService&) = delete;

  // Starts a search; its result comes back under the ticket unless cancelled first.
  void Start(uint64_t ticket, const Position& pos, std::vector<SeenPosition> history,
             int64_t time_ms);
  void Cancel(uint64_t ticket);
  std::vector<EngineResult> TakeResults();
  int Running();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::map<uint64_t, std::jthread> threads_;
  std::vector<uint64_t> finished_;
  std::vector<EngineResult> results_;
};

}  // namespace qsrv
