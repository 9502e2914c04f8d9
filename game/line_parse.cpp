#include "game/line_parse.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/line_send.h"
#include "core/pgn_log.h"
#include "core/record.h"
#include "core/server_line.h"
#include "core/xj_config.h"
#include "game/clock.h"
#include "game/clock_hold.h"
#include "game/moves.h"
#include "platform/machine/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/host.h"
#include "platform/serial/serial.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"

int64_t current_game = 0;
int16_t look_game = 0;
void (*pBell)() = Ring;

namespace {

// What the forms last wrote on the game information line and the two player lines and has not been
// blanked since, so that client mode's entry can draw it again.
struct PlayerLine {
  bool clock = false;  // drawn from redtime / blacktime, which the clock keeps counting
  bool info = false;
  int16_t rating = 0, increment = 0;
  char name[server_line::kNameLength + 1] = "";
  bool move = false;
  char move_text[server_line::kMoveLength + 1] = "";
  bool look_name = false;
  char look_text[server_line::kNameLength + 1] = "";
};
struct ShownGame {
  enum class Info { kNone, kGame, kLook } info = Info::kNone;
  PlayerLine red, black;
};
ShownGame shown;

// The game shown, kept aside while a stored game is looked at in its place: its position and
// record, its orientation and what its lines show. Its moves, undos and result go on being applied
// here, unseen; its clocks and side to move stay in redtime, blacktime and red_to_move, which a
// look does not use, and count on unseen. F3 brings it back as it stands.
struct Aside {
  bool kept = false;
  Board board{};
  Node* head = nullptr;
  Node* at = nullptr;
  int16_t red_bottom = 1, rty = kRedBottomY, bty = kRedTopY;
  ShownGame shown;
  int64_t number = 0;  // the game's number, and its result, once it has ended meanwhile
  std::string result;
};
Aside aside;

// Exchanges the shown game's model with the one kept aside.
void SwapAside() {
  std::swap(board, aside.board);
  std::swap(gamehd, aside.head);
  std::swap(gameptr, aside.at);
  std::swap(red_bottom, aside.red_bottom);
  std::swap(rty, aside.rty);
  std::swap(bty, aside.bty);
  std::swap(shown, aside.shown);
}

// While a game is kept aside, the lines of that game change its model, not the one shown.
class AsideInPlace {
 public:
  AsideInPlace() {
    if (aside.kept) SwapAside();
  }
  ~AsideInPlace() {
    if (aside.kept) SwapAside();
  }
  AsideInPlace(const AsideInPlace&) = delete;
  AsideInPlace& operator=(const AsideInPlace&) = delete;
};

void FreeAsideRecord() {
  const AsideInPlace in_place;
  ClearGameNode();
}

void DropAside() {
  if (!aside.kept) return;
  FreeAsideRecord();
  aside = Aside{};
  clock_shown = true;
}

// Whether what a line does to the game shown is drawn: not while it is kept aside.
bool Drawn() {
  return !aside.kept;
}

constexpr char kLookNotice[] = "LOOK: Press <F3> to end LOOK";
constexpr int kInfoX = 381, kInfoY = 5;

int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

void Copy(char* out, size_t size, const char* in) {
  std::snprintf(out, size, "%s", in);
}

// Tells the PGN log, when games are saved, what happened; the first record it cannot write is
// reported in the server pane.
template <typename Hook>
void LogPgn(Hook hook) {
  core::PgnLog* log = ThePgnLog();
  if (log == nullptr) return;
  hook(*log);
  if (std::optional<std::string> failure = log->TakeFailure()) PrintNotice(*failure);
}

// Every redraw from scratch puts red at the bottom.
void ResetOrientation() {
  red_bottom = 1;
  rty = kRedBottomY;
  bty = kRedTopY;
}

std::string& UserName() {
  static std::string name;
  return name;
}

// Names on the server are the same whatever their letters' case.
bool PlaysBlack(const char* black) {
  const std::string& user = UserName();
  if (user.empty() || user.size() != std::strlen(black)) return false;
  for (size_t i = 0; i < user.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(user[i])) !=
        std::tolower(static_cast<unsigned char>(black[i])))
      return false;
  }
  return true;
}

// Forms C and G: the game shown becomes this one, on a fresh board.
void StartGame(const ServerLine& l) {
  // The game that takes the board's place replaces any kept aside.
  DropAside();
  redtime = Clamp16(l.red_time);
  blacktime = Clamp16(l.black_time);
  const int16_t increment = Clamp16(l.increment);
  const int16_t red_rating = Clamp16(l.red_rating), black_rating = Clamp16(l.black_rating);
  if (current_game != 0 && current_game != l.game) KillGame(current_game);
  RedrawBoardWin();
  ResetOrientation();
  current_game = l.game;
  red_to_move = 1;
  board = BDconst;
  // The user sees its own side at the bottom.
  if (PlaysBlack(l.black)) TurnBoard(0);
  prev_time = int32_t(platform::TickCount());
  CreateGameNode();
  WriteTime(redtime, rty);
  WritePlayerInfo(red_rating, l.red, rty, increment);
  WriteTime(blacktime, bty);
  WritePlayerInfo(black_rating, l.black, bty, increment);
  WriteGameName(l.game);

  shown = ShownGame{};
  shown.info = ShownGame::Info::kGame;
  auto keep = [increment](PlayerLine& line, const char* name, int16_t rating) {
    line.clock = line.info = true;
    line.rating = rating;
    line.increment = increment;
    Copy(line.name, sizeof line.name, name);
  };
  keep(shown.red, l.red, red_rating);
  keep(shown.black, l.black, black_rating);
  LogPgn([&](core::PgnLog& log) { log.Started(l.game, l.red, l.black, red_rating, black_rating); });
}

// The move text on the mover's line and none on the other's.
void ShowMove(const char* text, bool red_moved) {
  if (Drawn()) WriteEraseMove(text, red_moved ? rty : bty, red_moved ? bty : rty);
  PlayerLine& mover = red_moved ? shown.red : shown.black;
  PlayerLine& other = red_moved ? shown.black : shown.red;
  mover.move = true;
  Copy(mover.move_text, sizeof mover.move_text, text);
  other.move = false;
}

bool IsUndo(const char* node) {
  return std::strcmp(node, "undo") == 0;
}

// A move or an undo can be applied only to a record, an undo only to a move of it, and a move text
// only when it names two squares.
bool Applicable(const char* node) {
  if (gameptr == nullptr) return false;
  if (IsUndo(node)) return gameptr != gamehd;
  return MoveTextValid(node);
}

void Apply(const char* node) {
  if (IsUndo(node)) {
    if (Drawn()) {
      BackMovePiece(gameptr);
    } else {
      TakeBackOnBoard(gameptr);
    }
    UndoGameNode();
  } else {
    AddGameNode(node);
    if (Drawn()) {
      MovePiece(gameptr);
    } else {
      PlayOnBoard(gameptr);
    }
  }
}

// Forms A to I once read; what each returns says whether the line is printed too.
status Replay(const ServerLine& l) {
  if (!Applicable(l.move)) return SHOW;
  Apply(l.move);
  // A look's replays leave the side to move of a game kept aside as it is.
  if (!aside.kept) red_to_move = !red_to_move;
  LogPgn([&l](core::PgnLog& log) { log.Replayed(l.move); });
  return HIDE;
}

// The result beside the game's number on the information line.
void ShowResult(int64_t number, const char* result) {
  char name[32];
  std::snprintf(name, sizeof name, "GAME %" PRId64 " ", number);
  const bool wide = std::strlen(name) > std::strlen("GAME 000 ");
  platform::SetViewPort(0, 0, maxx, maxy, true);
  platform::SetColor(REDBGC);
  const int x = kInfoX + platform::TextWidth(wide ? name : "GAME 000");
  platform::OutTextXY(x, kInfoY, result);
}

status Result(const char* line, const ServerLine& l) {
  // The text goes beside the number on the information line: the game shown, if any.
  const int64_t number = current_game != 0 ? current_game : l.game;
  current_game = 0;
  red_to_move = 1;
  const char* result = line + l.result_at;
  LogPgn([result](core::PgnLog& log) { log.Ended(result); });
  if (aside.kept) {
    // The look stays; the game kept aside keeps its last position and lines, and its result.
    FreeAsideRecord();
    aside.number = number;
    aside.result = result;
    return HIDE;
  }
  // The board stays as it is shown, turned or not, until the next game redraws it: turning the
  // orientation back here without a redraw would leave it telling the turn the wrong way round.
  ClearGameNode();
  ShowResult(number, result);
  return HIDE;
}

status Move(const ServerLine& l) {
  const AsideInPlace in_place;
  if (!Applicable(l.move)) return SHOW;
  redtime = Clamp16(l.red_time);
  blacktime = Clamp16(l.black_time);
  prev_time = int32_t(platform::TickCount());
  pBell();
  const bool red_moved = red_to_move == 1;
  if (red_moved) {
    if (Drawn()) WriteTime(redtime, rty);
    shown.red.clock = true;
  } else {
    if (Drawn()) WriteTime(blacktime, bty);
    shown.black.clock = true;
  }
  ShowMove(l.move, red_moved);
  red_to_move = red_moved ? 0 : 1;
  Apply(l.move);
  LogPgn([&l](core::PgnLog& log) { log.Moved(l.move); });
  return HIDE;
}

status Removed(const ServerLine& l) {
  if (l.game != current_game) return SHOW;
  if (aside.kept) {
    // Nothing is left to bring back; the look stays as it is.
    DropAside();
    current_game = 0;
    LogPgn([](core::PgnLog& log) { log.Ended(""); });
    return SHOW;
  }
  RedrawBoardWin();
  current_game = 0;
  ResetOrientation();
  ClearGameNode();
  shown = ShownGame{};
  LogPgn([](core::PgnLog& log) { log.Ended(""); });
  return SHOW;
}

status Look(const ServerLine& l) {
  // A game shown (still going, or a look's own game kept already) goes aside with all it shows.
  if (current_game != 0 && !aside.kept) {
    SwapAside();
    aside.kept = true;
    clock_shown = false;
  }
  look_game = 1;
  board = BDconst;
  RedrawBoardWin();
  ResetOrientation();
  CreateGameNode();
  GameInfoWin();
  platform::SetColor(HITEXTC);
  platform::OutTextXY(kInfoX, kInfoY, kLookNotice);
  platform::SetViewPort(0, 0, maxx, maxy, true);
  platform::SetColor(HITEXTC);
  platform::OutTextXY(23 * tw, rty, l.red);
  platform::OutTextXY(23 * tw, bty, l.black);

  shown = ShownGame{};
  shown.info = ShownGame::Info::kLook;
  shown.red.look_name = shown.black.look_name = true;
  Copy(shown.red.look_text, sizeof shown.red.look_text, l.red);
  Copy(shown.black.look_text, sizeof shown.black.look_text, l.black);
  LogPgn([](core::PgnLog& log) { log.LookStarted(); });
  return HIDE;
}

}  // namespace

status LineParse(const char* line) {
  const ServerLine l = ReadServerLine(line);
  if (TakeClocksLine(line, l, current_game)) return HIDE;
  switch (l.form) {
    case LineForm::kReplay:
      return Replay(l);
    case LineForm::kCreated:
      StartGame(l);
      return SHOW;
    case LineForm::kResult:
      return Result(line, l);
    case LineForm::kMove:
      return Move(l);
    case LineForm::kRemoved:
      return Removed(l);
    case LineForm::kAdded:
      StartGame(l);
      ShowMove(l.move, l.move_number % 2 != 0);
      return SHOW;
    case LineForm::kLook:
      return Look(l);
    case LineForm::kSaved:
    case LineForm::kPrompt:
      return HIDE;
    case LineForm::kText:
      break;
  }
  return SHOW;
}

void SetUserName(std::string name) {
  UserName() = std::move(name);
}

void WriteGameName(int64_t n) {
  GameInfoWin();
  char text[32];
  std::snprintf(text, sizeof text, "GAME %" PRId64, n);
  platform::OutTextXY(kInfoX, kInfoY, text);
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

namespace {

// Both player lines as `shown` has them: a game's clocks, players and last moves (`game_lines`),
// and a look's names while look mode is on.
void DrawPlayerLines(bool game_lines) {
  for (bool red : {true, false}) {
    const PlayerLine& l = red ? shown.red : shown.black;
    const int16_t y = red ? rty : bty;
    if (game_lines) {
      if (l.clock) WriteTime(red ? redtime : blacktime, y);
      if (l.info) WritePlayerInfo(l.rating, l.name, y, l.increment);
      if (l.move) WriteEraseMove(l.move_text, y, y);
    }
    if (look_game == 1 && l.look_name) {
      platform::SetViewPort(0, 0, maxx, maxy, true);
      platform::SetColor(HITEXTC);
      platform::OutTextXY(23 * tw, y, l.look_text);
    }
  }
}

}  // namespace

void RedrawShownGame() {
  if (current_game != 0 && shown.info == ShownGame::Info::kGame) WriteGameName(current_game);
  if (look_game == 1 && shown.info == ShownGame::Info::kLook) {
    GameInfoWin();
    platform::OutTextXY(kInfoX, kInfoY, kLookNotice);
  }
  DrawPlayerLines(current_game != 0);
}

void ForgetShownGame() {
  shown = ShownGame{};
  DropAside();
}

bool BringBackShownGame() {
  if (!aside.kept) return false;
  ClearGameNode();  // the stored game's
  SwapAside();
  const int64_t number = aside.number;
  const std::string result = aside.result;
  aside = Aside{};
  clock_shown = true;
  look_game = 0;
  const int16_t bottom = red_bottom;
  RedrawBoardWin();
  red_bottom = 1;  // as the redraw left it
  TurnBoard(bottom);
  if (result.empty()) {
    RedrawShownGame();
  } else {
    WriteGameName(number);
    ShowResult(number, result.c_str());
    DrawPlayerLines(true);
  }
  platform::SetViewPort(0, 0, maxx, maxy, true);
  return true;
}
