// The server itself, apart from sockets: users (login, modes, prompts), their commands, the
// games in progress (between users, against the engine, and the exhibitions), clocks,
// observers, and the stored games. It is driven by one thread: bytes in, Tick for time and
// finished engine searches, output taken per user. Time comes from the clock it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine_service.h"
#include "server/game.h"
#include "server/line_reader.h"
#include "server/lines.h"
#include "server/pgn.h"

namespace qsrv {

struct ServerOptions {
  int max_users = 64;
  int64_t base_ms = 30 * 60 * 1000;
  int64_t increment_ms = 10 * 1000;
  int exhibitions = 2;
  int64_t exhibition_move_ms = 4000;  // the average pause between exhibition moves
};

using UserId = int;

class Server {
 public:
  using NowFn = std::function<int64_t()>;  // milliseconds of a steady clock

  Server(ServerOptions options, std::vector<StoredGame> stored, NowFn now, EngineService& engine);
  ~Server();

  // A new connection. Without a name it is asked "login: " first; with one (standard input
  // and output) it is greeted at once. When the server is full the connection is told so
  // and marked closing.
  UserId Connect(std::optional<std::string> name = std::nullopt);
  void Receive(UserId id, std::string_view bytes);
  // The connection is gone: a game it plays is lost by forfeit.
  void Disconnect(UserId id);
  // Flags that fell, exhibition moves that are due, engine moves that are ready.
  void Tick();

  std::string TakeOutput(UserId id);
  // After "quit" or a refused connection: send what is left, then close.
  bool Closing(UserId id) const;
  // How long the caller may wait before the next Tick is needed.
  int64_t MsUntilNextEvent() const;

 private:
  struct User;
  struct LiveGame;
  struct Challenge {
    UserId from = 0;
    UserId to = 0;
    int64_t base_ms = 0;
    int64_t increment_ms = 0;
  };

  User* Find(UserId id);
  User* FindByName(std::string_view name);
  LiveGame* FindGame(int number);

  void Send(User& u, std::string_view line);
  void Prompt(User& u);
  void FlushPrompts();
  void Broadcast(LiveGame& g, std::string_view line);

  void HandleLine(User& u, const InputLine& line);
  void AskLogin(User& u);
  void Login(User& u, std::string_view name);
  void Greet(User& u);
  void Command(User& u, std::string_view line);

  void Help(User& u);
  void Who(User& u);
  void Games(User& u);
  void Play(User& u, const std::vector<std::string>& args);
  void Match(User& u, const std::vector<std::string>& args);
  void Accept(User& u, std::string_view name);
  void Decline(User& u, std::string_view name);
  void UserMove(User& u, Move m, std::string_view text);
  void Undo(User& u);
  void Resign(User& u);
  void Draw(User& u);
  void Observe(User& u, std::string_view number);
  void Stored(User& u);
  void Look(User& u, std::string_view number);
  void Set(User& u, const std::vector<std::string>& args);
  void Tell(User& u, std::string_view rest);

  // The first free number after the last one given, 1 to 999; none when all are in use.
  std::optional<int> NewGameNumber();
  LiveGame& StartGame(std::unique_ptr<LiveGame> g);
  void StartExhibition();
  void ApplyMove(LiveGame& g, Move m);
  void AfterMove(LiveGame& g);
  void FinishGame(LiveGame& g);
  void StartSearch(LiveGame& g);
  void StopObserving(User& u);
  void SendGame(User& u, LiveGame& g, bool as_observer);
  void TakeEngineResults();
  void PlayExhibitions(int64_t now);
  GameState StateOf(const LiveGame& g) const;
  std::optional<Side> SideOf(const LiveGame& g, const User& u) const;

  ServerOptions options_;
  std::vector<StoredGame> stored_;
  NowFn now_;
  EngineService& engine_;
  std::map<UserId, std::unique_ptr<User>> users_;
  std::map<int, std::unique_ptr<LiveGame>> games_;
  std::vector<Challenge> challenges_;
  UserId next_user_ = 1;
  int next_game_ = 1;
  uint64_t next_ticket_ = 1;
  size_t next_exhibition_ = 0;
};

}  // namespace qsrv
