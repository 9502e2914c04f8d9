// The lines that describe a game, in the exact forms the client reads by their first word
// and fixed offsets: created, move (and undo), result, saved, observe added and removed,
// replay and look. Each is returned without its line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/server_line.h"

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

// What the client keeps of a line and of a name in a game line. A longer line may reach it
// cut in pieces, each read as a line of its own.
constexpr size_t kClientLineLength = server_line::kLineLength;
constexpr size_t kClientNameLength = server_line::kNameLength;
// What one row of the client's server pane holds in its small font. In client mode the help and
// the listings come in rows of at most this, as the pane would otherwise break them anywhere.
constexpr size_t kClientPaneWidth = 42;
// The result text stands beside "GAME n" on the client's game line, where 24 cells of its
// 8-pixel font are left before the screen's edge; what goes beyond is not seen.
constexpr size_t kClientResultLength = 24;
// Starts every further piece of a line too long for the client: no game line starts so.
constexpr std::string_view kContinuation = "... ";

constexpr std::string_view kPrompt = "QSRV% ";
constexpr std::string_view kSavedLine = "Game saved";
// The result text of a game adjourned: a result to the client, which closes the game's board and
// stops its clocks, starting with neither "Red", "Black" nor "Both", which would name a winner.
constexpr std::string_view kAdjournedResult = "Broken off: adjourned.";

std::string CreatedLine(const GameHeader& header, const GameState& state);
std::string MoveLine(const GameHeader& header, int move_number, std::string_view move_text,
                     int red_seconds, int black_seconds);
std::string ResultLine(const GameHeader& header, std::string_view result_text);
// While a player's line is down the clocks stand ("Game 12 alice - bob clocks stand 297 300"),
// and when the player is back they run again ("... clocks run 297 300"), each with both clocks
// in seconds. A client that does not read it shows it as text.
std::string ClocksLine(const GameHeader& header, bool stand, int red_seconds, int black_seconds);
std::string ObserveAddedLine(const GameHeader& header, const GameState& state);
std::string ObserveRemovedLine(const GameHeader& header);
std::string ReplayLine(int number, std::string_view move_text);
// Names may hold blanks here but never ".", which ends each of them.
std::string LookLine(std::string_view red, std::string_view black);

}  // namespace qsrv
