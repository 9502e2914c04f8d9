// What the connections' loop needs of whoever serves the users behind them, so that the loop knows
// bytes, descriptors and limits and nothing of logins, games or commands; and the limits on a
// user's output that both sides keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qsrv {

// A connected user's number, given when it connects and never used again.
using UserId = int;

// A user with this much output not yet taken has no more of its lines carried out until it
// takes some, so that commands sent many at once make their answers a part at a time, and
// one who asks much while reading little makes no more work than that.
constexpr size_t kOutputPause = 64 << 10;
// A user with this much output unread is dropped: it reads nothing while its games' lines
// and its answers pile up. The largest answer, a long game looked at, is a small part of it.
constexpr size_t kMaxUnreadOutput = 256 << 10;

// The users' side of the loop: fed the bytes each connection sends, asked for what goes back.
// It names the users with something new, so that the loop asks about those only.
class Sessions {
 public:
  virtual ~Sessions() = default;

  // A new connection, named already (standard input and output) or to be asked; the address is
  // the peer's.
  virtual UserId Connect(std::optional<std::string> name, std::string address) = 0;
  // Carries out the lines the bytes complete, as far as the user's output allows; empty bytes
  // go on with lines that waited.
  virtual void Receive(UserId id, std::string_view bytes) = 0;
  // Lines received and not yet carried out.
  virtual bool HasWaitingLines(UserId id) const = 0;
  // Lines that the next Receive would carry out.
  virtual bool HasLinesToRun(UserId id) const = 0;
  // The connection is gone.
  virtual void Disconnect(UserId id) = 0;
  // Everyone is told and every connection is closing.
  virtual void Shutdown() = 0;
  // Whatever is due by the clock.
  virtual void Tick() = 0;
  // The users to look at: those whose output, waiting lines or closing may have changed since
  // the last call, each once. No other user has anything for the loop to do.
  virtual std::vector<UserId> TakeReady() = 0;
  virtual std::string TakeOutput(UserId id) = 0;
  // How the sessions learn how much of a user's output, once taken, its connection holds unsent.
  virtual void MeasureUnsentWith(std::function<size_t(UserId)> unsent) = 0;
  // Send what is left, then close.
  virtual bool Closing(UserId id) const = 0;
  // How long the loop may wait before the next Tick is needed.
  virtual int64_t MsUntilNextEvent() const = 0;
};

}  // namespace qsrv
