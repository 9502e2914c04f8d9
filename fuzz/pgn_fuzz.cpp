// libFuzzer target: any bytes as qsrv's --games FILE, then those games where users meet them: as
// exhibitions, in the list of stored games and looked at. Every game read must replay legally from
// the initial position, and every line sent about them must be one the client reads as meant.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/server_support.h"
#include "server/rules/pgn.h"
#include "server/rules/position.h"
#include "server/server.h"

namespace {

bool ReplaysLegally(const qsrv::StoredGame& game) {
  qsrv::Position pos = qsrv::Position::Initial();
  for (qsrv::Move m : game.moves) {
    if (!pos.IsLegal(m)) return false;
    qsrv::UndoInfo undo;
    pos.Make(m, undo);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qsrv::PgnReport report =
      qsrv::ReadPgn(std::string_view(reinterpret_cast<const char*>(data), size));
  if (report.rejected < 0) std::abort();
  for (const qsrv::StoredGame& game : report.games)
    if (!ReplaysLegally(game)) std::abort();
  if (report.games.empty()) return 0;

  qsrv::EngineService& engine = fuzz::SharedEngine();
  {
    int64_t now = 0;
    qsrv::ServerOptions options;
    options.exhibitions = 2;
    qsrv::Server server(
        std::move(options), std::move(report.games), [&now] { return now; }, engine);
    const qsrv::UserId user = server.Connect("fuzz");
    server.Receive(user, "games\rstored\rlook 1\rlook 2\robserve 1\r");
    for (int step = 0; step < 4; ++step) {
      now += 10'000;
      server.Tick();
    }
    server.Receive(user, "look 3\robserve 2\r");
    fuzz::CheckClientReadsLines(server.TakeOutput(user));
  }
  fuzz::ClearEngine(engine);
  return 0;
}
