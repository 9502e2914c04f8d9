/*
 * Turns bytes from a non-blocking descriptor into script commands. Read drains what has arrived
 * into pending_, cuts it at line feeds and passes each line to TakeLine, which counts and parses
 * it; an unfinished line waits in pending_ for a later call.
 */
#include "platform/headless/detail/script_feed.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

ScriptFeed::ScriptFeed(int fd) : fd_(fd) {
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags != -1) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

ScriptFeed::~ScriptFeed() {
  // Read sets fd_ to -1 when it closes the descriptor, so it is not closed twice.
  if (fd_ >= 0) ::close(fd_);
}

std::optional<ScriptError> ScriptFeed::TakeLine(std::string line,
                                                std::vector<ScriptCommand>& commands) {
  ++lines_;
  ParsedScript parsed = ParseScript(line);
  if (parsed.error) return ScriptError{lines_, parsed.error->message};
  for (ScriptCommand& command : parsed.commands) {
    // Each line is parsed as a script of its own, so the feed's line count replaces the parser's
    // number.
    command.line = lines_;
    commands.push_back(std::move(command));
  }
  return std::nullopt;
}

std::optional<ScriptError> ScriptFeed::Read(std::vector<ScriptCommand>& commands) {
  if (fd_ < 0) return std::nullopt;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // The writer is gone (or the feed failed): what is left is the last line.
      ::close(fd_);
      fd_ = -1;
      if (!pending_.empty()) return TakeLine(std::exchange(pending_, {}), commands);
      return std::nullopt;
    }
    pending_.append(chunk, static_cast<size_t>(n));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (auto error = TakeLine(std::move(line), commands)) return error;
    }
  }
  return std::nullopt;
}

}  // namespace platform
