// What a server is started with, and the names and limits that the server's modules share
// with the connections' side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/net/sessions.h"
#include "server/rules/game.h"
#include "server/store/accounts.h"

namespace qsrv {

// What a server is started with: its room for users, how long a connection may take to log
// in, the clocks of new games, and the exhibitions kept running.
struct ServerOptions {
  // A club's evening on one machine: the open-file limit allows thousands.
  int max_users = 1000;
  // A connection that has given no name by then is closed, so that idle sockets cannot hold
  // every place; 0 for no limit (the one user of standard input and output). The time its
  // password waits for the password worker is not counted.
  int64_t login_ms = 20 * 1000;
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
  // Registered names that may announce, kick, ban and mute.
  std::vector<std::string> admins;
  // How games are judged: repetitions, and the move limit.
  GameRules rules = kDefaultRules;
  // The engine's time for each position of an analysis: a game of 100 moves each side (201
  // positions) in under a minute on one thread.
  int64_t analysis_ms = 250;
  PasswordCost password_cost = PasswordCost::kInteractive;
  // The threads that hash and check passwords, each away from the I/O thread.
  int login_workers = 1;
  // Where the stored games before those played here come from, as the `stored` header says.
  std::string collection =
      "master games of LIU DaHua from wxf.ca, by way of wukong-xiangqi, MIT licence";
};

// Milliseconds of a steady clock.
using NowFn = std::function<int64_t()>;

// Text from other users (tells, challenges) is not queued for a user with more than this not
// yet sent: the sender is told, and the receiver is never dropped for what others sent.
constexpr size_t kMaxUnsentForOthers = 8 << 10;

}  // namespace qsrv
