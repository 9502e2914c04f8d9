// What the server keeps of each user and each game in progress; shared by the two halves of
// the server (commands in server.cpp, games in server_games.cpp) and nothing else.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "server/server.h"

namespace qsrv {

enum class Mode { kVerbose, kClient, kQuiet };
enum class Opponent { kUser, kEngine, kExhibition };

struct Server::User {
  UserId id = 0;
  std::string name;
  bool logged_in = false;
  bool closing = false;
  Mode mode = Mode::kVerbose;
  // A verbose prompt (or "login: ") was the last thing sent, without a line end: the next
  // output starts a line first so that nothing is read as part of the prompt.
  bool at_prompt = false;
  bool wants_prompt = false;
  LineReader reader;
  std::string out;
  int playing = 0;    // game number, 0 for none
  int observing = 0;  // game number, 0 for none
};

struct Server::LiveGame {
  LiveGame(int number, int64_t base_ms, int64_t increment_ms, int64_t now_ms)
      : number(number), game(base_ms, increment_ms, now_ms) {
    header.number = number;
  }

  int number;
  GameHeader header;
  Game game;
  Opponent opponent = Opponent::kUser;
  UserId red_user = 0;  // 0 when that side is the engine or an exhibition player
  UserId black_user = 0;
  int engine_level = 0;
  Side engine_side = Side::kBlack;
  uint64_t search_ticket = 0;  // the search running for this game, 0 for none
  std::vector<UserId> observers;
  std::optional<Side> draw_offer;
  // Exhibitions: the stored game being replayed and when its next move is due.
  size_t stored_index = 0;
  int64_t next_move_ms = 0;

  UserId UserOf(Side s) const { return s == Side::kRed ? red_user : black_user; }
  bool EngineToMove() const {
    return opponent == Opponent::kEngine && !game.Over() && game.ToMove() == engine_side;
  }
};

constexpr int kEngineLevels = 5;
constexpr int64_t kEngineTimeMs[kEngineLevels] = {100, 300, 700, 1500, 3000};
constexpr int kEngineRating[kEngineLevels] = {1200, 1400, 1600, 1800, 2000};
constexpr int kUserRating = 1500;
constexpr int kDefaultLevel = 2;

}  // namespace qsrv
