// The host without a window: input from a script (or from a test through the keyboard and pointer
// services), the screen written to files on request, a bell that is only counted, and a time limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/detail/script_feed.h"
#include "platform/headless/script.h"
#include "platform/machine/host.h"

namespace platform {

// What the script's `state` writes: the display's mode and palette, the driver's pointer and
// `bells`, as one line of JSON.
std::string StateJson(int bells);

class HeadlessHost : public Host {
 public:
  // `timeout_ms` 0 runs without a limit; past it the program ends with status 3.
  explicit HeadlessHost(std::vector<ScriptCommand> script = {}, uint64_t timeout_ms = 0);

  void TakeEvents() override;
  void Present(const Display&) override {}
  // Ends in time for the script's next command: the end of a `wait` or `idle`, or at once when the
  // program has read the keys of the one running.
  void Wait(const std::vector<int>& fds, int timeout_ms) override;
  void Bell() override { ++bells_; }
  void ShowLineFailure(const std::string& message) override { line_failure_ = message; }
  void ShowLineRestored() override { line_failure_.clear(); }
  // Each command goes on as soon as the program lets it: a key costs no more than the pass that
  // reads it.
  bool TakeEventsIsCheap() const override { return true; }

  int bells() const { return bells_; }
  const std::string& line_failure() const { return line_failure_; }
  bool script_done() const { return next_ >= script_.size() && (!feed_ || feed_->ended()); }
  // Commands that go on arriving after the start (a pipe): run after those given, as they come.
  void SetFeed(std::unique_ptr<ScriptFeed> feed) { feed_ = std::move(feed); }

  // How long `idle` waits at most before it gives up on the run.
  static constexpr uint64_t kIdleLimitMs = 10'000;

 private:
  // Runs the current command; false while it has to wait for the program or the clock.
  bool Step(const ScriptCommand& command, uint64_t now);
  [[noreturn]] void Fail(const ScriptCommand& command, const std::string& message);
  // How long the host may wait before the current command can go on, as far as time decides it.
  int MsToNextStep(uint64_t now) const;
  // Reports the pointer at the command's position with `buttons` held, once the program has taken
  // the report before; true once the program has taken this one too.
  bool Report(const ScriptCommand& command, unsigned buttons);

  std::vector<ScriptCommand> script_;
  std::unique_ptr<ScriptFeed> feed_;
  size_t next_ = 0;
  // A feed is read after each wait and otherwise once a millisecond: a read is a system call, and
  // TakeEvents runs on every pass.
  bool feed_due_ = true;
  uint64_t feed_read_ms_ = ~0ull;
  bool started_ = false;     // the current command has begun
  uint64_t started_ms_ = 0;  // when it began
  bool keys_queued_ = false;
  bool pointer_reported_ = false;  // the current command's (or click half's) report has gone
  bool click_pressed_ = false;     // the current click's press has been taken
  uint64_t timeout_ms_;
  unsigned buttons_ = 0;
  int bells_ = 0;
  std::string line_failure_;
};

}  // namespace platform
