#include "game/shown_game.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "core/user_name.h"
#include "game/clock.h"
#include "game/moves.h"
#include "platform/machine/clock.h"
#include "screen/board_drawing.h"
#include "screen/game_info.h"
#include "screen/panes.h"
#include "screen/viewport.h"

int64_t current_game = 0;
int16_t look_game = 0;

namespace {

// The game followed while a stored game is looked at in its place. Its moves, undos and result go
// on being applied here, unseen; its clocks and side to move stay in redtime, blacktime and
// red_to_move, which a look does not use, and count on unseen.
struct Aside {
  bool kept = false;
  GameModel game;
  int64_t number = 0;  // the game's number, and its result, once it has ended meanwhile
  std::string result;
};
Aside aside;

void DropAside() {
  if (!aside.kept) return;
  aside = Aside{};
  clock_shown = true;
}

bool OnScreen(const GameModel& game) {
  return &game == &shown_game;
}

int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Nothing shown on the game information line and the player lines is to be drawn again.
void ForgetLines() {
  shown_game.info = GameModel::InfoLine::kNone;
  shown_game.red = shown_game.black = PlayerLine{};
}

bool IsUndo(const char* node) {
  return std::strcmp(node, "undo") == 0;
}

// Both player lines as `shown_game` has them: a game's clocks, players and last moves
// (`game_lines`), and a look's names while look mode is on.
void DrawPlayerLines(bool game_lines) {
  for (bool red : {true, false}) {
    const PlayerLine& l = red ? shown_game.red : shown_game.black;
    const int16_t y = red ? rty : bty;
    if (game_lines) {
      if (l.clock) WriteTime(red ? redtime : blacktime, y);
      if (l.info) WritePlayerInfo(l.info->rating, l.info->name.c_str(), y, l.info->increment);
      if (l.move) WriteEraseMove(l.move->c_str(), y, y);
    }
    if (look_game == 1 && l.look_name) WriteLookName(l.look_name->c_str(), y);
  }
}

}  // namespace

GameModel& FollowedGame() {
  return aside.kept ? aside.game : shown_game;
}

bool GameKeptAside() {
  return aside.kept;
}

void BeginGame(const ServerLine& l) {
  // The game that takes the board's place ends a look and replaces any game kept aside.
  look_game = 0;
  DropAside();
  const int16_t increment = Clamp16(l.increment);
  const int16_t red_rating = Clamp16(l.red_rating), black_rating = Clamp16(l.black_rating);
  RedrawBoardWin();
  shown_game.ResetOrientation();
  current_game = l.game;
  red_to_move = 1;
  board = BDconst;
  // The user sees its own side at the bottom.
  if (user_name::Is(l.black)) TurnBoard(0);
  prev_time = int32_t(platform::TickCount());
  CreateGameNode();
  WriteTime(redtime, rty);
  WritePlayerInfo(red_rating, l.red, rty, increment);
  WriteTime(blacktime, bty);
  WritePlayerInfo(black_rating, l.black, bty, increment);
  WriteGameName(l.game);

  shown_game.info = GameModel::InfoLine::kGame;
  auto keep = [increment](PlayerLine& line, const char* name, int16_t rating) {
    line = PlayerLine{};
    line.clock = true;
    line.info = PlayerLine::Info{rating, increment, name};
  };
  keep(shown_game.red, l.red, red_rating);
  keep(shown_game.black, l.black, black_rating);
}

bool Applicable(const GameModel& game, const char* node) {
  if (game.gameptr == nullptr) return false;
  if (IsUndo(node)) return game.gameptr != game.gamehd;
  return MoveTextValid(node);
}

void Apply(GameModel& game, const char* node) {
  const bool drawn = OnScreen(game);
  if (IsUndo(node)) {
    if (drawn) {
      BackMovePiece(game.gameptr);
    } else {
      game.TakeBackOnBoard(game.gameptr);
    }
    game.UndoGameNode();
  } else {
    game.AddGameNode(node);
    if (drawn) {
      MovePiece(game.gameptr);
    } else {
      game.PlayOnBoard(game.gameptr);
    }
  }
}

void ShowClock(GameModel& game, bool red_moved) {
  if (OnScreen(game)) WriteTime(red_moved ? redtime : blacktime, red_moved ? game.rty : game.bty);
  (red_moved ? game.red : game.black).clock = true;
}

void ShowMove(GameModel& game, const char* text, bool red_moved) {
  if (OnScreen(game)) {
    WriteEraseMove(text, red_moved ? game.rty : game.bty, red_moved ? game.bty : game.rty);
  }
  (red_moved ? game.red : game.black).move = text;
  (red_moved ? game.black : game.red).move.reset();
}

void EndGame(int64_t number, const char* result) {
  if (aside.kept) {
    // The look stays; the game kept aside keeps its last position and lines, and its result.
    aside.game.ClearGameNode();
    aside.number = number;
    aside.result = result;
    return;
  }
  // The board stays as it is shown, turned or not, until the next game redraws it: turning the
  // orientation back here without a redraw would leave it telling the turn the wrong way round.
  ClearGameNode();
  WriteResult(number, result);
}

void RemoveGame() {
  if (aside.kept) {
    // Nothing is left to bring back; the look stays as it is.
    DropAside();
    return;
  }
  RedrawBoardWin();
  shown_game.ResetOrientation();
  ClearGameNode();
  ForgetLines();
}

void BeginLook(const ServerLine& l) {
  // A game shown (still going, or a look's own game kept already) goes aside with all it shows.
  if (current_game != 0 && !aside.kept) {
    std::swap(shown_game, aside.game);
    aside.kept = true;
    clock_shown = false;
  }
  look_game = 1;
  shown_game = GameModel{};
  RedrawBoardWin();
  CreateGameNode();
  WriteLookNotice();
  WriteLookName(l.red, rty);
  WriteLookName(l.black, bty);

  shown_game.info = GameModel::InfoLine::kLook;
  shown_game.red.look_name = l.red;
  shown_game.black.look_name = l.black;
}

void RedrawShownGame() {
  if (current_game != 0 && shown_game.info == GameModel::InfoLine::kGame) {
    WriteGameName(current_game);
  }
  if (look_game == 1 && shown_game.info == GameModel::InfoLine::kLook) WriteLookNotice();
  DrawPlayerLines(current_game != 0);
}

void ForgetShownGame() {
  ForgetLines();
  DropAside();
}

bool BringBackShownGame() {
  if (!aside.kept) return false;
  Aside back = std::exchange(aside, Aside{});
  shown_game = std::move(back.game);  // the stored game's record goes
  clock_shown = true;
  look_game = 0;
  const int16_t bottom = red_bottom;
  RedrawBoardWin();
  red_bottom = 1;  // as the redraw left it
  TurnBoard(bottom);
  if (back.result.empty()) {
    RedrawShownGame();
  } else {
    WriteGameName(back.number);
    WriteResult(back.number, back.result.c_str());
    DrawPlayerLines(true);
  }
  screen::UseWholeScreen();
  return true;
}
