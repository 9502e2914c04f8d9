// A pty standing for the line to the server: the configured port (2) opened on its slave side as
// the program opens it, the test holding the master side as the server's end.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "core/xj_config.h"
#include "platform/machine/poll.h"
#include "platform/serial/serial.h"

namespace test_support {

class PtyLine {
 public:
  // How the bytes queued on the port are moved while Sent waits: by the polling point, as the
  // loops move them, or by the kit's own pump alone, for a host whose polls must not be used.
  enum class Mover { kPoll, kKitPump };

  PtyLine() = default;
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;
  ~PtyLine() { Close(); }

  // The pty made and the port opened on it with the client's settings.
  ::testing::AssertionResult Open() {
    char name[128];
    int slave = -1;
    if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
      return ::testing::AssertionFailure() << "no pty";
    ::close(slave);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    port = 2;
    platform::SetLineSpec(port, name);
    if (platform::comm_opn(port, 9600, 0, 3, 0, 4096, 2048, 1) != port)
      return ::testing::AssertionFailure() << "the port did not open on " << name;
    open_ = true;
    return ::testing::AssertionSuccess();
  }

  // The port closed (leaving the modem lines as they are) and the pty with it.
  void Close() {
    if (open_) platform::comm_close(port, 0);
    open_ = false;
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Everything sent on the line since the last call: what reaches the far end until it has been
  // quiet for `quiet_ms`.
  std::string Sent(Mover mover = Mover::kPoll, int quiet_ms = 20) {
    std::string bytes;
    for (int quiet = 0; quiet < quiet_ms;) {
      if (mover == Mover::kPoll) {
        platform::Poll();
      } else {
        platform::serial::Pump();
      }
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, size_t(n));
        quiet = 0;
      } else {
        ++quiet;
        ::usleep(1000);
      }
    }
    return bytes;
  }

  // Bytes from the far end, as the server would send them.
  ::testing::AssertionResult SendFromServer(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the pty took less than " << bytes.size() << " bytes";
  }

  // The far end goes away, as a server that ends does; once the kit has seen it, the line is down.
  ::testing::AssertionResult HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    for (int polls = 0; polls < 1000 && !platform::LineDown(port); ++polls) {
      platform::Poll();
      ::usleep(1000);
    }
    if (platform::LineDown(port)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the line is still up";
  }

  int far_end() const { return master_; }

 private:
  int master_ = -1;
  bool open_ = false;
};

}  // namespace test_support
