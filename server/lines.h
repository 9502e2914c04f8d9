// The lines that describe a game, in the exact forms the client reads by their first word
// and fixed offsets: created, move (and undo), result, saved, observe added and removed,
// replay and look. Each is returned without its line end.
#pragma once

#include <string>
#include <string_view>

namespace qsrv {

// The part every game line starts with: "Game 12 alice - bob".
struct GameHeader {
  int number = 0;
  std::string red;
  std::string black;
  int red_rating = 0;
  int black_rating = 0;
};

// The state carried by created and added lines: moves made, the last one ("-" for none),
// both clocks and the increment in seconds.
struct GameState {
  int moves = 0;
  std::string last_move = "-";
  int red_seconds = 0;
  int black_seconds = 0;
  int increment_seconds = 0;
};

constexpr std::string_view kPrompt = "QSRV% ";
constexpr std::string_view kSavedLine = "Game saved";

std::string CreatedLine(const GameHeader& h, const GameState& s);
std::string MoveLine(const GameHeader& h, int move_number, std::string_view move_text,
                     int red_seconds, int black_seconds);
std::string ResultLine(const GameHeader& h, std::string_view result_text);
std::string ObserveAddedLine(const GameHeader& h, const GameState& s);
std::string ObserveRemovedLine(const GameHeader& h);
std::string ReplayLine(int number, std::string_view move_text);
// Names may hold blanks here but never ".", which ends each of them.
std::string LookLine(std::string_view red, std::string_view black);

}  // namespace qsrv
