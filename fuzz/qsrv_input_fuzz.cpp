// libFuzzer target: any bytes from two users into one server, as its I/O loop would hand them over
// but without sockets, on a clock that moves only when the input says so. Bytes 0xF0 to 0xFC steer:
// 0xF0 and 0xF1 choose the user the next bytes come from (the first to begin with), 0xF2 to 0xF9
// move the clock by 1 ms to 10^7 ms, 0xFA drops the chosen user's connection and connects a new
// one from the same address, 0xFB the same from another address, 0xFC shuts the server down and
// starts another on the same database (in memory), where adjourned games wait for `resume`; every
// other byte is that user's input. The bytes between two steering bytes arrive in one read.
// Passwords are hashed at the least cost, at once. Engine games get a move at once
// (instant_engine.cpp). "root" is an administrator once registered. Every line the server sends
// must be one the client reads as meant, and the output is taken after every step, as the loop
// does.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/server_support.h"
#include "server/rules/pgn.h"
#include "server/server.h"
#include "server/store/database.h"

namespace {

constexpr uint8_t kFirstUser = 0xF0;
constexpr uint8_t kFirstClockStep = 0xF2;
constexpr uint8_t kLastClockStep = 0xF9;
constexpr uint8_t kReconnect = 0xFA;
constexpr uint8_t kReconnectElsewhere = 0xFB;
constexpr uint8_t kRestart = 0xFC;

const std::vector<qsrv::StoredGame>& StoredGames() {
  static const std::vector<qsrv::StoredGame> games = qsrv::ReadPgn(qsrv::BuiltInGames()).games;
  return games;
}

void Serve(const uint8_t* data, size_t size, qsrv::EngineService& engine) {
  int64_t now = 1'000'000;
  qsrv::ServerOptions options;
  options.max_users = 4;
  options.exhibitions = 1;
  options.password_cost = qsrv::PasswordCost::kLeast;
  // A name that becomes an administrator once registered, so that the orders are reached too.
  options.admins = {"root"};
  const std::unique_ptr<qsrv::Database> db = qsrv::Database::InMemory();
  auto start = [&] {
    return std::make_unique<qsrv::Server>(
        options, StoredGames(), [&now] { return now; }, engine, db.get());
  };
  std::unique_ptr<qsrv::Server> server = start();
  std::array<std::string, 2> addresses = {"10.0.0.1", "10.0.0.2"};
  std::array<qsrv::UserId, 2> users = {server->Connect(std::nullopt, addresses[0]),
                                       server->Connect(std::nullopt, addresses[1])};
  size_t chosen = 0;
  std::string pending;
  int next_address = 3;

  // A user who quit, or was turned away, is sent what is left and closed; a new one comes.
  auto drain = [&] {
    // Engine moves are taken once they are made, as the loop does when woken; with the instant
    // engine that is at once, so each run goes the same way.
    fuzz::SettleEngine(engine);
    server->Tick();
    for (size_t k = 0; k < users.size(); ++k) {
      fuzz::CheckClientReadsLines(server->TakeOutput(users[k]));
      if (server->Closing(users[k])) {
        server->Disconnect(users[k]);
        users[k] = server->Connect(std::nullopt, addresses[k]);
      }
    }
  };
  auto deliver = [&] {
    if (!pending.empty()) server->Receive(users[chosen], pending);
    pending.clear();
    drain();
  };

  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte < kFirstUser || byte > kRestart) {
      pending += static_cast<char>(byte);
      continue;
    }
    deliver();
    if (byte <= kFirstUser + 1) {
      chosen = byte - kFirstUser;
    } else if (byte <= kLastClockStep) {
      int64_t step = 1;
      for (int k = kFirstClockStep; k < byte; ++k) step *= 10;
      now += step;
      drain();
    } else if (byte == kRestart) {
      server->Shutdown();
      for (qsrv::UserId id : users) {
        fuzz::CheckClientReadsLines(server->TakeOutput(id));
        server->Disconnect(id);
      }
      fuzz::ClearEngine(engine);
      server.reset();
      server = start();
      for (size_t k = 0; k < users.size(); ++k)
        users[k] = server->Connect(std::nullopt, addresses[k]);
      drain();
    } else if (byte == kReconnect || byte == kReconnectElsewhere) {
      server->Disconnect(users[chosen]);
      if (byte == kReconnectElsewhere)
        addresses[chosen] = "10.0.0." + std::to_string(next_address++);
      users[chosen] = server->Connect(std::nullopt, addresses[chosen]);
      drain();
    }
  }
  deliver();
  for (qsrv::UserId id : users) server->Disconnect(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qsrv::EngineService& engine = fuzz::SharedEngine();
  Serve(data, size, engine);
  fuzz::ClearEngine(engine);
  return 0;
}
