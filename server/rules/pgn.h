// Reading games in the PGN form of the stored-game collection: the Event, Red and Black tags
// and the moves in coordinate notation, each checked against the rules from the initial
// position. A game with a move that is not legal is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/rules/position.h"

namespace qsrv {

// A game kept to look at or to replay as an exhibition: collected, or played here.
struct StoredGame {
  std::string event;
  std::string red;
  std::string black;
  std::vector<Move> moves;
  std::string result;     // the result text for games finished here; empty for collected games
  int64_t record_id = 0;  // its row in the database; 0 for collected games
};

// The games read from a PGN text, and how many were left out.
struct PgnReport {
  std::vector<StoredGame> games;
  int rejected = 0;  // games left out for a move that is not legal or not readable
};

PgnReport ReadPgn(std::string_view text);

// The game in the same form, each move followed by its WXF text as a comment ("1. H2-E2 {C2.5}
// H9-G7 {H8+7}"), so that readers of coordinates read it as before; the result text, if any,
// in a Termination tag.
std::string WritePgn(const StoredGame& game);

// The collection compiled into the program.
std::string_view BuiltInGames();

}  // namespace qsrv
