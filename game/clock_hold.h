// The clocks held while the server says they stand: a player's line is down and the game waits
// ("Game 12 alice - bob clocks stand 297 300", both clocks in seconds), until it says they run
// again ("Game 12 alice - bob clocks run 297 300"). Either sets both clocks of the game shown
// from the line and draws them; the clock does not count while they stand. A line that starts,
// moves, ends or removes the game shown lets them run, as it sets them afresh.
#pragma once

#include <cstdint>

#include "core/server_line.h"

// Every line the parser reads, before its forms: true when it was the clocks line of the game
// shown (`shown_game`), taken whole and not printed.
bool TakeClocksLine(const char* line, const ServerLine& read, int64_t shown_game);
// The server has said that the clocks of the game shown stand.
bool ClocksHeld();
