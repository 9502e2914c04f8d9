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

#include "server/engine/engine_service.h"
#include "server/rules/pgn.h"
#include "server/server_options.h"

namespace qsrv {

struct ServerCore;
class Database;

// One server and its users, fed and read by the I/O loop (or by tests).
class Server final : public Sessions {
 public:
  using NowFn = qsrv::NowFn;

  // The database holds the accounts and the games played here; without one the server keeps
  // its own in memory. Games a previous run left in progress are adjourned. With a wake, the
  // database is written on a thread of its own, which calls it when a write is done (the next
  // Tick hands on the results); without one, at once.
  Server(ServerOptions options, std::vector<StoredGame> stored, NowFn now, EngineService& engine,
         Database* db = nullptr, std::function<void()> wake = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // A new connection. Without a name it is asked "login: " first; with one (standard input
  // and output) it is greeted at once. When the server is full the connection is told so
  // and marked closing, as is one that has not logged in when the login time is up.
  // The address is the peer's, which lets a guest come back to its game.
  UserId Connect(std::optional<std::string> name = std::nullopt, std::string address = {}) override;
  // Carries out the lines the bytes complete, in order, while the user's output not yet taken
  // stays under kOutputPause; the rest wait, and go on with the next call (empty bytes will
  // do) once the output has been taken.
  void Receive(UserId id, std::string_view bytes) override;
  // Lines received and not yet carried out.
  bool HasWaitingLines(UserId id) const override;
  // Lines that the next Receive would carry out: not those of a user made to wait after a
  // wrong password.
  bool HasLinesToRun(UserId id) const override;
  // The connection is gone: a game it plays waits for it to log in again (and is adjourned
  // when it does not in time).
  void Disconnect(UserId id) override;
  // Everyone is told that the server is shutting down, the games in progress are adjourned,
  // and every connection is closing.
  void Shutdown() override;
  // Flags that fell, exhibition moves that are due, engine moves that are ready, logins
  // that did not come in time, users idle too long.
  void Tick() override;

  // The users with new output, a prompt, lines to run or closing since the last call.
  std::vector<UserId> TakeReady() override;
  std::string TakeOutput(UserId id) override;
  // Tells the server how to learn how much of a user's output, once taken, its connection
  // holds unsent; it decides with it whether other users' text is queued.
  void MeasureUnsentWith(std::function<size_t(UserId)> unsent) override;
  // After "quit" or a refused connection: send what is left, then close.
  bool Closing(UserId id) const override;
  // How long the caller may wait before the next Tick is needed.
  int64_t MsUntilNextEvent() const override;
  // Waits for the writes asked for so far, their results handed on.
  void SettleWrites();

 private:
  std::unique_ptr<Database> own_db_;  // when none was given
  std::unique_ptr<ServerCore> core_;
};

}  // namespace qsrv
