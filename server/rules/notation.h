// Move text as users type it and as the server reports it: a file letter and a row digit for
// each square, "H2-E2". Typed moves may also be lower case, joined ("h2e2") or use "x".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/rules/position.h"

namespace qsrv {

// Reads a typed move; nullopt when the text is not move-shaped (not when the move is illegal).
std::optional<Move> ParseMoveText(std::string_view text);

// "H2-E2": upper-case files, "-" always, whatever the move captures.
std::string MoveText(Move m);

}  // namespace qsrv
