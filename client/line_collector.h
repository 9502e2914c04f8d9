// The line collector of client mode: received bytes become lines (TAB a blank, CR dropped, LF ends
// a line); each line goes to the parser, and what it marks for showing to the server pane.
#pragma once

#include <cstdint>

#include "core/server_line.h"

namespace collector {
// The line being collected: at most 179 characters and its zero. A longer line is handed on in
// pieces of 179; only the first piece is parsed, the others are printed.
constexpr int kLineSize = server_line::kLineLength + 1;
extern char line[kLineSize];
extern int16_t cnt;
extern bool continued;  // the line collected is a further piece of an overlong line
}  // namespace collector

void ClientMode(char c);
