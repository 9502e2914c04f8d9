// The server itself, apart from sockets: users (login, modes, prompts), their commands, the
// games in progress (between users, against the engine, and the exhibitions), clocks,
// observers, and the stored games. It is driven by one thread: bytes in, Tick for time and
// finished engine searches, output taken per user. Time comes from the clock it is given.
// This class is the connections' side; the commands and games are modules of their own that
// share what it holds (server_state.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts.h"
#include "server/engine_service.h"
#include "server/pgn.h"

namespace qsrv {

// What a server is started with: its room for users, how long a connection may take to log
// in, the clocks of new games, and the exhibitions kept running.
struct ServerOptions {
  int max_users = 64;
  // A connection that has given no name by then is closed, so that idle sockets cannot hold
  // every place; 0 for no limit (the one user of standard input and output).
  int64_t login_ms = 60 * 1000;
  // A logged-in user who sends nothing this long while not playing is told and let go, so
  // that places are not held for ever; 0 for no limit.
  int64_t idle_ms = 3600 * 1000;
  // Connections from one address at once; those past it are told and closed. 0: no limit.
  int max_per_address = 8;
  int64_t base_ms = 30 * 60 * 1000;
  int64_t increment_ms = 10 * 1000;
  int exhibitions = 2;
  int64_t exhibition_move_ms = 4000;  // the average pause between exhibition moves
  // How long a player whose connection drops has to log in again before the game is adjourned.
  int64_t reconnect_ms = 60 * 1000;
  PasswordCost password_cost = PasswordCost::kInteractive;
  // Where the stored games before those played here come from, as the `stored` header says.
  std::string collection =
      "master games of LIU DaHua from wxf.ca, by way of wukong-xiangqi, MIT licence";
};

using UserId = int;

// A user with this much output not yet taken has no more of its lines carried out until it
// takes some, so that commands sent many at once make their answers a part at a time, and
// one who asks much while reading little makes no more work than that.
constexpr size_t kOutputPause = 64 << 10;
// A user with this much output unread is dropped: it reads nothing while its games' lines
// and its answers pile up. The largest answer, a long game looked at, is a small part of it.
constexpr size_t kMaxUnreadOutput = 256 << 10;
// Text from other users (tells, challenges) is not queued for a user with more than this not
// yet sent: the sender is told, and the receiver is never dropped for what others sent.
constexpr size_t kMaxUnsentForOthers = 8 << 10;

struct ServerCore;
class Database;

// One server and its users, fed and read by the I/O loop (or by tests).
class Server {
 public:
  using NowFn = std::function<int64_t()>;  // milliseconds of a steady clock

  // The database holds the accounts and the games played here; without one the server keeps
  // its own in memory. Games a previous run left in progress are adjourned.
  Server(ServerOptions options, std::vector<StoredGame> stored, NowFn now, EngineService& engine,
         Database* db = nullptr);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // A new connection. Without a name it is asked "login: " first; with one (standard input
  // and output) it is greeted at once. When the server is full the connection is told so
  // and marked closing, as is one that has not logged in when the login time is up.
  // The address is the peer's, which lets a guest come back to its game.
  UserId Connect(std::optional<std::string> name = std::nullopt, std::string address = {});
  // Carries out the lines the bytes complete, in order, while the user's output not yet taken
  // stays under kOutputPause; the rest wait, and go on with the next call (empty bytes will
  // do) once the output has been taken.
  void Receive(UserId id, std::string_view bytes);
  // Lines received and not yet carried out.
  bool HasWaitingLines(UserId id) const;
  // Lines that the next Receive would carry out: not those of a user made to wait after a
  // wrong password.
  bool HasLinesToRun(UserId id) const;
  // The connection is gone: a game it plays waits for it to log in again (and is adjourned
  // when it does not in time).
  void Disconnect(UserId id);
  // Everyone is told that the server is shutting down, the games in progress are adjourned,
  // and every connection is closing.
  void Shutdown();
  // Flags that fell, exhibition moves that are due, engine moves that are ready, logins
  // that did not come in time, users idle too long.
  void Tick();

  std::string TakeOutput(UserId id);
  // Tells the server how to learn how much of a user's output, once taken, its connection
  // holds unsent; it decides with it whether other users' text is queued.
  void MeasureUnsentWith(std::function<size_t(UserId)> unsent);
  // After "quit" or a refused connection: send what is left, then close.
  bool Closing(UserId id) const;
  // How long the caller may wait before the next Tick is needed.
  int64_t MsUntilNextEvent() const;

 private:
  std::unique_ptr<Database> own_db_;  // when none was given
  std::unique_ptr<ServerCore> core_;
};

}  // namespace qsrv
