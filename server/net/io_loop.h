// The connections of a running qsrv and the one thread that serves them with poll():
// standard input and output as one user, or a listening TCP socket and its users, plus a
// wake-up pipe through which finished engine searches ask for attention. Its care for the
// machine: a user with 64 KiB of output unsent has no more lines read or carried out until
// it takes some, one who reads nothing while 256 KiB piles up is dropped, one that has
// stopped sending is let go once its output is out (or the system takes no more), an address
// holds only so many connections at once, and when the open files run out new connections
// are turned away with a line saying so, while everyone here is served on. It tells the
// server how much of each user's output is still unsent (its own buffer and the system's),
// and it ends on SIGTERM, SIGINT and SIGHUP, so that the program exits through its
// destructors and stops what it started.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "server/net/sessions.h"
#include "server/net/tls.h"

namespace qsrv {

// A pipe that any thread may poke; the I/O thread polls its reading end.
class WakePipe {
 public:
  WakePipe();
  void Notify();
  void Drain();
  int ReadFd() const { return read_.Get(); }
  int WriteFd() const { return write_.Get(); }

 private:
  base::UniqueFd read_;
  base::UniqueFd write_;
};

// The connections and the poll() loop that moves bytes between them and the server.
class IoLoop {
 public:
  // max_per_address: connections from one address at once, 0 for no limit.
  IoLoop(Sessions& server, WakePipe& wake, int max_per_address = 0);

  // One user on fds 0 and 1; the loop ends when that user quits or input ends.
  void AddStdio(std::optional<std::string> name);
  // "[ADDR:]PORT", loopback by default; port 0 picks a free one. On failure says why.
  bool Listen(const std::string& spec, std::string& error);
  // Every connection accepted from now on speaks TLS with `tls`'s certificate, and only TLS.
  void ServeTls(const TlsServer& tls) { tls_ = &tls; }
  int ListeningPort() const { return port_; }

  // Once the flag is set (by a signal, which pokes the wake pipe as well), the server shuts
  // down: its users are sent what is left, for at most a few seconds, and Run returns.
  void StopWhen(const volatile std::sig_atomic_t* flag) { stop_ = flag; }

  // Serves until the standard-input user is gone (in stdio mode), until stopped, or for ever;
  // false, having said why on standard error, when the loop itself failed.
  bool Run();

 private:
  // One user's descriptors and the output not yet written to them.
  struct Connection {
    base::UniqueFd socket;            // not used for standard input and output
    std::unique_ptr<TlsSession> tls;  // when the socket speaks TLS
    int read_fd = -1;
    int write_fd = -1;
    UserId user = 0;
    std::string address;  // the peer's, "" for standard input and output
    std::string out;
    bool stdio = false;
    bool eof = false;      // nothing more will be read
    bool broken = false;   // nothing more can be written
    bool blocked = false;  // the last write found the system's buffer full
  };

  // Its output is at the pause: none of its lines are carried out, none of its bytes read.
  bool Paused(const Connection& c) const;
  void Accept();
  // With no descriptor left: the spare makes room to take the connection and tell it why.
  void TurnAway();
  void Read(Connection& c);
  void Write(Connection& c);
  void Collect();
  void CloseFinished();
  // The user's output the connection holds unsent: its buffer and the system's queue.
  size_t Unsent(UserId user) const;
  // What is left for each connection, written while the system takes it, for a short while.
  void SendTheRest();

  Sessions& server_;
  WakePipe& wake_;
  int max_per_address_;
  base::UniqueFd listener_;
  const TlsServer* tls_ = nullptr;
  base::UniqueFd spare_;  // held for TurnAway
  bool turning_away_told_ = false;
  // Out of descriptors and without a spare: the listener rests until a connection closes.
  bool accept_paused_ = false;
  int port_ = 0;
  std::vector<Connection> connections_;
  bool stdio_mode_ = false;
  bool stdio_done_ = false;
  const volatile std::sig_atomic_t* stop_ = nullptr;
};

}  // namespace qsrv
