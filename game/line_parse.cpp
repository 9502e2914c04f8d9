#include "game/line_parse.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "core/line_send.h"
#include "core/pgn_log.h"
#include "core/server_line.h"
#include "game/clock.h"
#include "game/clock_hold.h"
#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "screen/panes.h"

void (*pBell)() = Ring;

namespace {

// What a line did: whether it is printed too, and whether it changed the game state (and so is
// told to the PGN log).
struct Outcome {
  status print;
  bool applied;
};

int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

void TakeClocks(const ServerLine& l) {
  redtime = Clamp16(l.red_time);
  blacktime = Clamp16(l.black_time);
}

// Forms C and G.
void StartGame(const ServerLine& l) {
  TakeClocks(l);
  if (current_game != 0 && current_game != l.game) KillGame(current_game);
  BeginGame(l);
}

// Form A: the moves of the game on the board, a look's or the game followed's.
Outcome Replay(const ServerLine& l) {
  if (!Applicable(shown_game, l.move)) return {SHOW, false};
  Apply(shown_game, l.move);
  // A look's replays leave the side to move of a game kept aside as it is.
  if (!GameKeptAside()) red_to_move = !red_to_move;
  return {HIDE, true};
}

Outcome Result(const ServerLine& l, const char* line) {
  // The text goes beside the number on the information line: the game shown, if any.
  const int64_t number = current_game != 0 ? current_game : l.game;
  current_game = 0;
  red_to_move = 1;
  EndGame(number, line + l.result_at);
  return {HIDE, true};
}

// Form E: the game followed's, kept aside or not.
Outcome Move(const ServerLine& l) {
  GameModel& game = FollowedGame();
  if (!Applicable(game, l.move)) return {SHOW, false};
  TakeClocks(l);
  prev_time = int32_t(platform::TickCount());
  pBell();
  const bool red_moved = red_to_move == 1;
  ShowClock(game, red_moved);
  ShowMove(game, l.move, red_moved);
  red_to_move = red_moved ? 0 : 1;
  Apply(game, l.move);
  return {HIDE, true};
}

Outcome Removed(const ServerLine& l) {
  if (l.game != current_game) return {SHOW, false};
  RemoveGame();
  current_game = 0;
  return {SHOW, true};
}

Outcome Dispatch(const ServerLine& l, const char* line) {
  switch (l.form) {
    case LineForm::kReplay:
      return Replay(l);
    case LineForm::kCreated:
      StartGame(l);
      return {SHOW, true};
    case LineForm::kResult:
      return Result(l, line);
    case LineForm::kMove:
      return Move(l);
    case LineForm::kRemoved:
      return Removed(l);
    case LineForm::kAdded:
      StartGame(l);
      ShowMove(shown_game, l.move, l.move_number % 2 != 0);
      return {SHOW, true};
    case LineForm::kLook:
      BeginLook(l);
      return {HIDE, true};
    case LineForm::kSaved:
    case LineForm::kPrompt:
      return {HIDE, false};
    case LineForm::kText:
      break;
  }
  return {SHOW, false};
}

// Tells the PGN log, when games are saved, what a line applied did; the first record it cannot
// write is reported in the server pane.
void LogPgn(const ServerLine& l, const char* line) {
  core::PgnLog* log = ThePgnLog();
  if (log == nullptr) return;
  switch (l.form) {
    case LineForm::kReplay:
      log->Replayed(l.move);
      break;
    case LineForm::kCreated:
    case LineForm::kAdded:
      log->Started(l.game, l.red, l.black, Clamp16(l.red_rating), Clamp16(l.black_rating));
      break;
    case LineForm::kResult:
      log->Ended(line + l.result_at);
      break;
    case LineForm::kMove:
      log->Moved(l.move);
      break;
    case LineForm::kRemoved:
      log->Ended("");
      break;
    case LineForm::kLook:
      log->LookStarted();
      break;
    default:
      break;
  }
  if (std::optional<std::string> failure = log->TakeFailure()) PrintNotice(*failure);
}

}  // namespace

status LineParse(const char* line) {
  const ServerLine l = ReadServerLine(line);
  if (TakeClocksLine(line, l, current_game)) return HIDE;
  const Outcome outcome = Dispatch(l, line);
  if (outcome.applied) LogPgn(l, line);
  return outcome.print;
}

void KillGame(int64_t n) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "ob %" PRId64 "\r", n);
  SendWhole(text, length);
}

void Ring() {
  platform::TheHost().Bell();
}
void Mute() {}
