// libFuzzer target: any bytes from two users into one server, as its I/O loop would hand them over
// but without sockets, on a clock that moves only when the input says so. Bytes 0xF0 to 0xFA steer:
// 0xF0 and 0xF1 choose the user the next bytes come from (the first to begin with), 0xF2 to 0xF9
// move the clock by 1 ms to 10^7 ms, 0xFA drops the chosen user's connection and connects a new
// one; every other byte is that user's input. The bytes between two steering bytes arrive in one
// read. Engine games get a move at once (instant_engine.cpp). Every line the server sends must be
// one the client reads as meant, and the output is taken after every step, as the loop does.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/server_support.h"
#include "server/pgn.h"
#include "server/server.h"

namespace {

constexpr uint8_t kFirstUser = 0xF0;
constexpr uint8_t kFirstClockStep = 0xF2;
constexpr uint8_t kLastClockStep = 0xF9;
constexpr uint8_t kReconnect = 0xFA;

const std::vector<qsrv::StoredGame>& StoredGames() {
  static const std::vector<qsrv::StoredGame> games = qsrv::ReadPgn(qsrv::BuiltInGames()).games;
  return games;
}

void Serve(const uint8_t* data, size_t size, qsrv::EngineService& engine) {
  int64_t now = 1'000'000;
  qsrv::ServerOptions options;
  options.max_users = 4;
  options.exhibitions = 1;
  qsrv::Server server(
      options, StoredGames(), [&now] { return now; }, engine);
  std::array<qsrv::UserId, 2> users = {server.Connect(), server.Connect()};
  size_t chosen = 0;
  std::string pending;

  // A user who quit, or was turned away, is sent what is left and closed; a new one comes.
  auto drain = [&] {
    // Engine moves are taken once they are made, as the loop does when woken; with the instant
    // engine that is at once, so each run goes the same way.
    fuzz::SettleEngine(engine);
    server.Tick();
    for (qsrv::UserId& id : users) {
      fuzz::CheckClientReadsLines(server.TakeOutput(id));
      if (server.Closing(id)) {
        server.Disconnect(id);
        id = server.Connect();
      }
    }
  };
  auto deliver = [&] {
    if (!pending.empty()) server.Receive(users[chosen], pending);
    pending.clear();
    drain();
  };

  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (byte < kFirstUser || byte > kReconnect) {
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
    } else {
      server.Disconnect(users[chosen]);
      users[chosen] = server.Connect();
      drain();
    }
  }
  deliver();
  for (qsrv::UserId id : users) server.Disconnect(id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qsrv::EngineService& engine = fuzz::SharedEngine();
  Serve(data, size, engine);
  fuzz::ClearEngine(engine);
  return 0;
}
