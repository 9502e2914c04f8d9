#include "game/line_parse.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "core/line_scan.h"
#include "core/pgn_log.h"
#include "core/record.h"
#include "core/xj_config.h"
#include "game/clock.h"
#include "game/moves.h"
#include "platform/clock.h"
#include "platform/graphics/graphics.h"
#include "platform/host.h"
#include "platform/serial/serial.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"

int64_t current_game = 0;
int16_t look_game = 0;
void (*pBell)() = Ring;

namespace {

using game::LineScan;

// The fields of a line, each with its fixed capacity (terminating zero included).
struct Fields {
  char keystr[80] = "";
  char str[10] = "";
  char node[6] = "";
  char redname[20] = "";
  char blackname[20] = "";
  int64_t game_num = 0;
  int64_t move_num = 0;
  int64_t count = 0;
  int16_t increment = 0, redrating = 0, blackrating = 0;
};

// What the forms last wrote on the game information line and the two player lines and has not been
// blanked since, so that client mode's entry can draw it again.
struct PlayerLine {
  bool clock = false;  // drawn from redtime / blacktime, which the clock keeps counting
  bool info = false;
  int16_t rating = 0, increment = 0;
  char name[20] = "";
  bool move = false;
  char move_text[6] = "";
  bool look_name = false;
  char look_text[20] = "";
};
struct ShownGame {
  enum class Info { kNone, kGame, kLook } info = Info::kNone;
  PlayerLine red, black;
};
ShownGame shown;

constexpr char kLookNotice[] = "LOOK: Press <F3> to end LOOK";
constexpr int kInfoX = 381, kInfoY = 5;

int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The text from character n (counted from 1); the empty end of the line when it is shorter.
const char* From(const char* line, size_t n) {
  return line + std::min(n - 1, std::strlen(line));
}

void Copy(char* out, size_t size, const char* in) {
  std::snprintf(out, size, "%s", in);
}

// Tells the PGN log, when games are saved, what happened; the first record it cannot write is
// reported in the server pane.
template <typename Hook>
void LogPgn(Hook hook) {
  game::PgnLog* log = ThePgnLog();
  if (log == nullptr) return;
  hook(*log);
  if (std::optional<std::string> failure = log->TakeFailure()) {
    const std::string text = "! " + *failure;
    comm_y = PrintLine(text.c_str(), comm_y);
  }
}

// Every redraw from scratch puts red at the bottom.
void ResetOrientation() {
  red_bottom = 1;
  rty = kRedBottomY;
  bty = kRedTopY;
}

// "%d %s %d %d %d %d %d": move number, move text, both times, increment, both ratings.
bool ReadGameFacts(const char* text, Fields& f) {
  int64_t red = 0, black = 0, inc = 0, red_rating = 0, black_rating = 0;
  LineScan scan(text);
  scan.Int(f.move_num).Blanks().Word(f.node).Blanks().Int(red).Blanks().Int(black);
  scan.Blanks().Int(inc).Blanks().Int(red_rating).Blanks().Int(black_rating);
  if (!scan.ok()) return false;
  redtime = Clamp16(red);
  blacktime = Clamp16(black);
  f.increment = Clamp16(inc);
  f.redrating = Clamp16(red_rating);
  f.blackrating = Clamp16(black_rating);
  return true;
}

// Forms C and G once their fields are read: the game shown becomes this one, on a fresh board.
void StartGame(const Fields& f) {
  if (current_game != 0 && current_game != f.game_num) KillGame(current_game);
  RedrawBoardWin();
  ResetOrientation();
  current_game = f.game_num;
  red_to_move = 1;
  board = BDconst;
  prev_time = int32_t(platform::TickCount());
  CreateGameNode();
  WriteTime(redtime, rty);
  WritePlayerInfo(f.redrating, f.redname, rty, f.increment);
  WriteTime(blacktime, bty);
  WritePlayerInfo(f.blackrating, f.blackname, bty, f.increment);
  WriteGameName(f.game_num);

  shown = ShownGame{};
  shown.info = ShownGame::Info::kGame;
  auto keep = [&f](PlayerLine& line, const char* name, int16_t rating) {
    line.clock = line.info = true;
    line.rating = rating;
    line.increment = f.increment;
    Copy(line.name, sizeof line.name, name);
  };
  keep(shown.red, f.redname, f.redrating);
  keep(shown.black, f.blackname, f.blackrating);
  LogPgn([&f](game::PgnLog& log) {
    log.Started(f.game_num, f.redname, f.blackname, f.redrating, f.blackrating);
  });
}

// The move text on the mover's line and none on the other's.
void ShowMove(const char* text, bool red_moved) {
  if (red_moved) {
    WriteEraseMove(text, rty, bty);
  } else {
    WriteEraseMove(text, bty, rty);
  }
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
    BackMovePiece(gameptr);
    UndoGameNode();
  } else {
    AddGameNode(node);
    MovePiece(gameptr);
  }
}

// Form A.
status Replay(const char* line, Fields& f) {
  LineScan scan(line);
  scan.Word(f.keystr).Blanks().Word(f.node);
  if (!scan.ok() || !Applicable(f.node)) return SHOW;
  Apply(f.node);
  red_to_move = !red_to_move;
  LogPgn([&f](game::PgnLog& log) { log.Replayed(f.node); });
  return HIDE;
}

// Form C.
status Created(const char* line, Fields& f) {
  const char* at = std::strstr(line, "created.");
  if (at == nullptr || !ReadGameFacts(From(at, 10), f)) return SHOW;
  StartGame(f);
  return SHOW;
}

// Form D.
status Result(const char* line, const Fields& f) {
  // The text goes beside the number on the information line: the game shown, if any.
  const int64_t number = current_game != 0 ? current_game : f.game_num;
  current_game = 0;
  red_to_move = 1;
  ResetOrientation();
  ClearGameNode();

  char name[32];
  std::snprintf(name, sizeof name, "GAME %" PRId64 " ", number);
  const bool wide = std::strlen(name) > std::strlen("GAME 000 ");
  platform::SetViewPort(0, 0, maxx, maxy, true);
  platform::SetColor(REDBGC);
  const int x = kInfoX + platform::TextWidth(wide ? name : "GAME 000");
  platform::OutTextXY(x, kInfoY, From(line, size_t(6 + f.count)));
  LogPgn([&](game::PgnLog& log) { log.Ended(From(line, size_t(6 + f.count))); });
  return HIDE;
}

// Form E.
status Move(const char* line, Fields& f) {
  int64_t red = 0, black = 0;
  LineScan scan(From(line, 6));
  scan.SkipInt().Blanks().SkipWord().Blanks().SkipWord().Blanks().SkipWord().Blanks().SkipInt();
  scan.Blanks().Word(f.node).Blanks().Int(red).Blanks().Int(black);
  if (!scan.ok() || !Applicable(f.node)) return SHOW;
  redtime = Clamp16(red);
  blacktime = Clamp16(black);
  prev_time = int32_t(platform::TickCount());
  pBell();
  const bool red_moved = red_to_move == 1;
  if (red_moved) {
    WriteTime(redtime, rty);
    shown.red.clock = true;
  } else {
    WriteTime(blacktime, bty);
    shown.black.clock = true;
  }
  ShowMove(f.node, red_moved);
  red_to_move = red_moved ? 0 : 1;
  Apply(f.node);
  LogPgn([&f](game::PgnLog& log) { log.Moved(f.node); });
  return HIDE;
}

status GameLine(const char* line, Fields& f) {
  LineScan first(From(line, 6));
  const bool saved = first.Word(f.str).ok() && std::strcmp(f.str, "saved") == 0;
  if (saved) return HIDE;  // form B
  if (!std::isdigit(static_cast<unsigned char>(*From(line, 6)))) return SHOW;

  LineScan scan(From(line, 6));
  scan.Int(f.game_num).Blanks().Word(f.redname).Blanks().SkipWord().Blanks().Word(f.blackname);
  scan.Blanks().Count(f.count).Word(f.str);
  if (!scan.ok()) return SHOW;
  if (std::strcmp(f.str, "created.") == 0) return Created(line, f);
  if (f.str[0] == 'R' || f.str[0] == 'B') return Result(line, f);
  if (std::isdigit(static_cast<unsigned char>(f.str[0]))) return Move(line, f);
  return SHOW;
}

// Form F.
status Removed() {
  RedrawBoardWin();
  current_game = 0;
  ResetOrientation();
  ClearGameNode();
  shown = ShownGame{};
  LogPgn([](game::PgnLog& log) { log.Ended(""); });
  return SHOW;
}

// Form G.
status Added(const char* line, Fields& f) {
  const char* at = std::strstr(line, "list.");
  if (at == nullptr || !ReadGameFacts(From(at, 7), f)) return SHOW;
  StartGame(f);
  ShowMove(f.node, f.move_num % 2 != 0);
  return SHOW;
}

status ObserveLine(const char* line, Fields& f) {
  LineScan first(From(line, 10));
  if (!first.Word(f.keystr).ok() || std::strcmp(f.keystr, "Game") != 0) return SHOW;
  LineScan scan(From(line, 15));
  scan.Int(f.game_num).Blanks().Word(f.redname).Blanks().SkipWord().Blanks().Word(f.blackname);
  scan.Blanks().Word(f.str);
  if (!scan.ok()) return SHOW;
  if (f.game_num == current_game && std::strcmp(f.str, "removed") == 0) return Removed();
  if (std::strcmp(f.str, "added") == 0) return Added(line, f);
  return SHOW;
}

// Form H.
status LookLine(const char* line, Fields& f) {
  LineScan first(From(line, 7));
  if (!first.Word(f.str).ok() || std::strcmp(f.str, "Game:") != 0) return SHOW;
  const char* names = From(line, 13);
  const char* dot1 = std::strchr(names, '.');
  const char* dot2 = dot1 != nullptr ? std::strchr(dot1 + 1, '.') : nullptr;
  if (dot2 == nullptr) return SHOW;
  auto cut = [](char* out, size_t size, const char* begin, const char* end) {
    const size_t n = std::min(size_t(end - begin), size - 1);
    std::memcpy(out, begin, n);
    out[n] = '\0';
  };
  cut(f.redname, sizeof f.redname, names, dot1);
  cut(f.blackname, sizeof f.blackname, dot1 + 1, dot2);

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
  platform::OutTextXY(23 * tw, rty, f.redname);
  platform::OutTextXY(23 * tw, bty, f.blackname);

  shown = ShownGame{};
  shown.info = ShownGame::Info::kLook;
  shown.red.look_name = shown.black.look_name = true;
  Copy(shown.red.look_text, sizeof shown.red.look_text, f.redname);
  Copy(shown.black.look_text, sizeof shown.black.look_text, f.blackname);
  LogPgn([](game::PgnLog& log) { log.LookStarted(); });
  return HIDE;
}

}  // namespace

status LineParse(const char* line) {
  Fields f;
  if (line[0] == '(') return Replay(line, f);
  if (line[0] == '\0') return SHOW;
  if (!LineScan(line).Word(f.keystr).ok()) return SHOW;
  if (std::strcmp(f.keystr, "Game") == 0) return GameLine(line, f);
  if (std::strcmp(f.keystr, "observe:") == 0) return ObserveLine(line, f);
  if (std::strcmp(f.keystr, "look:") == 0) return LookLine(line, f);
  // The prompt alone ("QSRV% ") or with text after it: either way its first word (form I).
  if (std::strcmp(f.keystr, "QSRV%") == 0) return HIDE;
  return SHOW;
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
  platform::lc_puts(port, text, length);
}

void Ring() {
  platform::TheHost().Bell();
}
void Mute() {}

void RedrawShownGame() {
  if (current_game != 0 && shown.info == ShownGame::Info::kGame) WriteGameName(current_game);
  if (look_game == 1 && shown.info == ShownGame::Info::kLook) {
    GameInfoWin();
    platform::OutTextXY(kInfoX, kInfoY, kLookNotice);
  }
  for (bool red : {true, false}) {
    const PlayerLine& l = red ? shown.red : shown.black;
    const int16_t y = red ? rty : bty;
    if (current_game != 0) {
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

void ForgetShownGame() {
  shown = ShownGame{};
}
