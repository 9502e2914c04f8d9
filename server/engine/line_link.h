// What carries an outside engine's dialogue: lines both ways over a stream socket, whatever is at
// its far end (a program started beside the server, or an engine host over TCP or TLS). The UCI
// dialogue is written once against this; what moves the bytes (a plain socket, or TLS over one)
// is the only thing each link says for itself. Writes never raise SIGPIPE: a far end that has
// gone fails the write.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace qsrv {

class LineLink {
 public:
  using Clock = std::chrono::steady_clock;
  enum class ReadStatus { kLine, kTimeout, kClosed, kStopped };

  virtual ~LineLink() = default;
  LineLink(const LineLink&) = delete;
  LineLink& operator=(const LineLink&) = delete;

  // Sends the text and a line end; false when the far end no longer reads (or has not read for
  // a second).
  bool WriteLine(std::string_view text);
  // The next line the far end writes, without its line end. Gives up at the deadline, when the
  // far end closes, or when stop is requested (looked at every few milliseconds).
  ReadStatus ReadLine(std::string& line, Clock::time_point deadline, std::stop_token stop = {});

 protected:
  explicit LineLink(base::UniqueFd socket) : socket_(std::move(socket)) {}

  // One move of bytes: how many moved (0 with wait_for 0: the far end closed or failed), or
  // nothing yet and the poll events to wait for before trying again.
  struct Moved {
    size_t bytes = 0;
    short wait_for = 0;
  };
  // The plain socket's: send and receive.
  virtual Moved Send(const char* data, size_t size);
  virtual Moved Receive(char* data, size_t size);
  // Bytes read from the socket and held back by the transport (TLS's records).
  virtual bool HoldsInput() const { return false; }

  int Socket() const { return socket_.Get(); }
  // Closes the socket, which tells a well-behaved far end to go.
  void Close() { socket_.Reset(); }

 private:
  base::UniqueFd socket_;
  std::string pending_;  // read but not yet returned as a line
};

}  // namespace qsrv
