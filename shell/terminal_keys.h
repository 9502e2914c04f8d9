// Terminal mode's keyboard and received text: the command line being typed (sent with CR on Enter,
// echoed on row 25 with a shift at the right edge), and received bytes shown raw in the server
// area.
#pragma once

#include <cstdint>
#include <string>

// The command line: up to 254 typed characters, then the CR and the zero added on Enter.
constexpr int kOutLineSize = 256;
constexpr int kMostTyped = kOutLineSize - 2;

// The terminal's own command line; client mode keeps one of its own (client_line).
namespace terminal_line {
extern char out_line[kOutLineSize];
extern int16_t cnt;  // characters typed
}  // namespace terminal_line

// Reads one key: 1 asks for client mode (F2), -1 ends the program (ESC), 0 anything else.
int16_t HandleKeyboard();
// Shows one received byte in the server area.
void HandleIncomingData(uint8_t c);
// A line of the client's own ("! " and `text`) on a row of its own in the server area; the cursor
// goes back to the command line.
void ShowNotice(const std::string& text);
// Shows the end of the command line that fits on row 25, after its echo no longer follows the
// buffer.
void ShowCommandLine();
