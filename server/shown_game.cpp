#include "server/shown_game.h"

#include "base/text.h"

namespace qsrv {

void ShowsGame(User& user, int number) {
  if (user.mode != Mode::kClient) return;
  if (user.shown_game != 0 && user.shown_game != number) {
    user.given_up = user.shown_game;
    user.given_up_after = user.lines_run;
  }
  user.shown_game = number;
}

void ShowsResult(User& user) {
  if (user.mode == Mode::kClient) user.shown_game = 0;
}

void ShowsRemoved(User& user, int number) {
  if (user.mode == Mode::kClient && user.shown_game == number) user.shown_game = 0;
}

bool GivesUp(const ServerCore& core, User& user, int number) {
  // The client sends it as it reads the new game's line: before any other line of its own.
  const bool expected = user.given_up != 0 && user.lines_run == user.given_up_after + 1 &&
                        number != user.observing && number != user.playing;
  const int given_up = user.given_up;
  user.given_up = 0;
  if (!expected) return false;
  if (given_up == number) return true;
  // Not knowing the old number, only what cannot be a wish to watch that game: one no longer in
  // progress, or any while the user plays.
  return given_up == kUnknownGame && (!core.games.contains(number) || user.playing != 0);
}

void KeepShownGame(ServerCore& core, const User& user) {
  if (user.logged_in) core.shown_games[base::Lower(user.name)] = user.shown_game;
}

void RecallShownGame(ServerCore& core, User& user) {
  const auto it = core.shown_games.find(base::Lower(user.name));
  if (it == core.shown_games.end()) {
    user.shown_game = kUnknownGame;
    return;
  }
  user.shown_game = it->second;
  core.shown_games.erase(it);
}

}  // namespace qsrv
