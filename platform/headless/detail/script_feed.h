// A headless script that arrives while the program runs, from a pipe or a FIFO: another program
// (a test driver, say) writes commands as it decides them, and each line becomes a command once it
// is complete. Reading never blocks the program.
#pragma once

#include <optional>
#include <vector>

#include "platform/headless/script.h"

namespace platform {

class ScriptFeed {
 public:
  // Takes the descriptor, which it makes non-blocking and closes at the end.
  explicit ScriptFeed(int fd);
  ~ScriptFeed();
  ScriptFeed(const ScriptFeed&) = delete;
  ScriptFeed& operator=(const ScriptFeed&) = delete;

  // Appends the commands of the lines completed since the last call; the first bad line stops the
  // feed and is returned, numbered from the feed's start. At the end of the feed a last line
  // without its line feed counts too.
  std::optional<ScriptError> Read(std::vector<ScriptCommand>& commands);
  // The writer has closed its end and every line has been read.
  bool ended() const { return fd_ < 0; }
  // The descriptor to wait on for more; -1 once ended.
  int fd() const { return fd_; }

 private:
  std::optional<ScriptError> TakeLine(std::string line, std::vector<ScriptCommand>& commands);

  int fd_;
  std::string pending_;
  int lines_ = 0;
};

}  // namespace platform
