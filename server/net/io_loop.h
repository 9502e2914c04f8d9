// The connections of a running qsrv and the one thread that serves them with epoll: standard
// input and output as one user, or a listening TCP socket and its users, plus a wake-up pipe
// through which finished engine searches ask for attention. A pass of its loop does work for
// the connections with events, the users the sessions name as having something new and the
// time limits that are due, and for no one else: an idle user costs its buffers. Its care for the
// machine: a user with 64 KiB of output unsent has no more lines read or carried out until
// it takes some, one who reads nothing while 256 KiB piles up is dropped, one that has
// stopped sending is let go once its output is out (or the system takes no more), one that is
// closing is let go within a second whatever it still has queued, an address holds only so
// many connections at once (those still in their TLS handshake included), and when the open
// files run out new connections are turned away with a line saying so, while everyone here is
// served on. A client that speaks plain text to the TLS port is told how to connect; a bridge
// (the browser's WebSocket one) on an address of its own names each of its users' addresses in
// a first line, so that the limits hold per user. It tells the
// server how much of each user's output is still unsent (its own buffer and the system's),
// and it ends on SIGTERM, SIGINT and SIGHUP, so that the program exits through its
// destructors and stops what it started.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "server/net/sessions.h"
#include "server/net/tls.h"

namespace qsrv {

// A pipe that any thread may poke; the I/O thread waits on its reading end.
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

// What the loop holds connections to.
struct LoopLimits {
  // Connections from one address at once, 0 for no limit.
  int max_per_address = 0;
  // A TLS handshake not finished by then ends its connection.
  std::chrono::milliseconds handshake_time = kTlsHandshakeTime;
  // The address a bridge connects from, "" for none: connections from it start with the line
  // kBridgeLinePrefix + the address of the bridge's own user.
  std::string bridge_address;
};

// The first line a bridge sends for each of its users, followed by that user's address.
constexpr std::string_view kBridgeLinePrefix = "client-address ";
// A client of the TLS port that has sent nothing that starts a handshake by then (a plain
// client waiting to be greeted) is told in plain text how to connect, and let go.
constexpr std::chrono::milliseconds kPlainClientTime{1'500};
// A connection marked closing is let go by then, whatever it has not been sent.
constexpr std::chrono::milliseconds kClosingTime{1'000};

// The connections and the poll() loop that moves bytes between them and the server.
class IoLoop {
 public:
  IoLoop(Sessions& server, WakePipe& wake, LoopLimits limits = {});

  // One user on fds 0 and 1; the loop ends when that user quits or input ends.
  void AddStdio(std::optional<std::string> name);
  // "[ADDR:]PORT" or "[IPV6]:PORT", on loopback by default (127.0.0.1 and ::1, when this
  // machine has IPv6); "[::]" takes IPv4 as well. Port 0 picks a free one. Listening on more
  // than one address adds to the listeners. On failure says why.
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
  using Time = std::chrono::steady_clock::time_point;
  // A connection's number in the loop, what epoll hands back with its events.
  using Key = uint64_t;

  // One user's descriptors and the output not yet written to them.
  struct Connection {
    Key key = 0;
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
    Time accepted;
    std::optional<Time> closing_since;
    bool hello_seen = false;  // TLS: the first byte began a handshake
    // From the bridge: the first line, naming the user's address, has not come yet; no user.
    bool awaiting_bridge_line = false;
    std::string bridge_line;
    // The events epoll waits for on its descriptor; -1 while it is not registered.
    int registered = -1;
    // Standard input that epoll cannot wait on (a file): read whenever reading is wanted.
    bool unwaitable = false;
    bool looked = false;  // listed to be looked at this pass
  };

  // Its output is at the pause: none of its lines are carried out, none of its bytes read.
  bool Paused(const Connection& c) const;
  // Reads are wanted: its lines are carried out and its output is under the pause (or it is
  // closing, or it has not joined yet).
  bool Reading(const Connection& c) const;
  void Accept(int listener);
  // Past the per-address limit: told so; the caller closes it.
  bool Refused(int fd, const std::string& address) const;
  // The user behind the connection is made known to the sessions, `bytes` its first.
  void Join(Connection& c, std::string_view bytes);
  // The bridge's line, or part of it.
  void ReadBridgeLine(Connection& c, std::string_view bytes);
  // A TLS client that does not start a handshake in time, or starts with plain text.
  bool SpeaksPlainToTls(Connection& c);
  // With no descriptor left: the spare makes room to take the connection and tell it why.
  void TurnAway(int listener);
  // The listeners are waited on, or rest.
  void Listening(bool on);
  void Read(Connection& c);
  void Write(Connection& c);
  // What epoll saw on the connection's descriptor.
  void Serve(Connection& c, short events);
  // The connection is looked at once more this pass (after its events and the output taken).
  void Look(Connection& c);
  // ... and again at that time.
  void LookAt(Time when, const Connection& c) { timers_.emplace(when, c.key); }
  // The output of the users the sessions name, written.
  void Collect();
  // The connections to look at: those finished are closed (true when any was), the others wait
  // for what they now need.
  bool LookAtConnections();
  // Let go when finished; otherwise its lines go on and epoll is told what it waits for.
  bool Finished(Connection& c, Time now);
  void Wait(Connection& c);
  void Close(Connection& c);
  // The user's output the connection holds unsent: its buffer and the system's queue.
  size_t Unsent(UserId user) const;
  Connection* Find(UserId user);
  // What is left for each connection, written while the system takes it, for a short while.
  void SendTheRest();

  Sessions& server_;
  WakePipe& wake_;
  LoopLimits limits_;
  base::UniqueFd epoll_;
  std::vector<base::UniqueFd> listeners_;
  const TlsServer* tls_ = nullptr;
  base::UniqueFd spare_;  // held for TurnAway
  bool turning_away_told_ = false;
  // Out of descriptors and without a spare: the listener rests until a connection closes.
  bool accept_paused_ = false;
  int port_ = 0;
  std::unordered_map<Key, Connection> connections_;
  std::unordered_map<UserId, Key> by_user_;
  // The connections joined from each address, for its limit.
  std::unordered_map<std::string, int> per_address_;
  Key next_key_ = 1;
  // Looked at this pass; the users whose lines wait to be carried out next pass.
  std::vector<Key> look_;
  std::vector<UserId> runnable_;
  // Time limits of connections (handshake, plain client, closing), soonest first.
  std::priority_queue<std::pair<Time, Key>, std::vector<std::pair<Time, Key>>, std::greater<>>
      timers_;
  Key stdio_key_ = 0;
  bool stdio_mode_ = false;
  bool stdio_done_ = false;
  const volatile std::sig_atomic_t* stop_ = nullptr;
};

}  // namespace qsrv
