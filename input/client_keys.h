// Client mode's keyboard: the command line echoed in the command pane and sent on Enter, and the
// function keys of the client's commands (the toggles, the end of look mode).
#pragma once

#include <cstdint>

// Client mode's own command line, kept across visits to client mode.
namespace client_line {
constexpr int kOutLineSize = 256;
constexpr int kMostTyped = kOutLineSize - 2;
extern char out_line[kOutLineSize];
extern int16_t cnt;
extern int16_t pool_x, pool_y;  // the echo position in the command pane
// Entry into client mode: the typed line shown again in the command pane.
void ShowTypedLine();
}  // namespace client_line

// 1 at once when `extra` is non-zero (no key read); otherwise reads one key: 1 for ESC, else 0.
int16_t HandleKeyboard(int16_t extra);
