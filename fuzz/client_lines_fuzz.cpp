// libFuzzer target: any bytes from the server, one at a time, down client mode's whole road: the
// line collector, the line parser, the game record and the board model, the pieces moved on the
// screen, the clocks and the player lines, and the server pane's printing and scrolling, on the
// headless display with a stepped clock. The first byte picks the board's orientation, the
// coordinate labels and pointer tracing. Afterwards the record must still be a well-formed list
// that ends at or after the node shown, and the board must hold only piece letters.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/client_mode.h"
#include "client/kept_state.h"
#include "client/line_collector.h"
#include "core/record.h"
#include "game/clock.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "images/load_image.h"
#include "input/pick.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "screen/bgi.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"

namespace {

// What a byte's pass of the client loop costs on the clock: a 2400 bit/s line's byte, so that a
// game's worth of input lets the clocks tick and their lines be drawn.
constexpr uint64_t kMsPerByte = 4;

// Client mode as Client() enters it, once: graphics, the palette, the piece images, the screen.
void EnterClientMode() {
  static const bool entered = [] {
    platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    platform::UseSteppedClock();
    static BGI graphics;  // open for the whole run
    ProgramPalette();
    // The image files are looked for in the current directory, as the client does.
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr || ::chdir(XJ_BIN_DIR) != 0) return false;
    images::LoadImage("tradchar.dat");
    if (::chdir(here) != 0) return false;
    InitWin();
    return true;
  }();
  if (!entered) std::abort();
}

// The state a fresh start of the program has; the screen keeps what the last input drew, which
// is only ever drawn over.
void ResetGame(uint8_t setup) {
  ResetKeptState();
  // Turned as F10 turns it: the player lines swap with the board.
  red_bottom = (setup & 1) ? 0 : 1;
  rty = red_bottom ? kRedBottomY : kRedTopY;
  bty = red_bottom ? kRedTopY : kRedBottomY;
  CoordOn = (setup & 2) ? 1 : 0;
  pBell = Mute;
  pMouseAction = (setup & 4) ? MouseFollow : MouseStay;
  prev_time = current_time = int32_t(platform::TickCount());
}

bool IsPieceLetter(char c) {
  return c == '.' || std::strchr("RNMGKCPrnmgkcp", c) != nullptr;
}

void CheckModel() {
  for (const auto& row : board.array)
    for (char c : row)
      if (!IsPieceLetter(c)) std::abort();
  if ((gamehd == nullptr) != (gameptr == nullptr)) std::abort();
  if (gamehd == nullptr) return;
  if (gamehd->prev != nullptr) std::abort();
  bool seen_shown = false;
  for (const Node* n = gamehd; n != nullptr; n = n->next) {
    if (n == gameptr) seen_shown = true;
    if (n->next != nullptr && n->next->prev != n) std::abort();
    if (n != gamehd && !IsPieceLetter(n->captured)) std::abort();
  }
  if (!seen_shown) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterClientMode();
  if (size == 0) return 0;
  ResetGame(data[0]);
  for (size_t i = 1; i < size; ++i) {
    CommWin();
    ClientMode(static_cast<char>(data[i]));
    platform::AdvanceClock(kMsPerByte);
    if (current_game != 0) UpdateClock();
  }
  CheckModel();
  // Freed now rather than by the next input, so that every run frees what it took and the leak
  // check is left for real leaks.
  ClearGameNode();
  return 0;
}
