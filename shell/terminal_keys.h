// Terminal mode's keyboard and received text: the command line being typed (sent with CR on Enter,
// echoed on row 25 with a shift at the right edge), and received bytes shown raw in the server
// area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
// Shows received bytes in the server area as HandleIncomingData does one by one, writing each run
// of text into the console in one call.
void ShowReceived(std::string_view bytes);
// The received byte of a pass of terminal mode's loop, with those of the passes after it that would
// take theirs without anything else happening in between (their polls return at once: no key, no
// notice can come), shown in one go. Only one byte while a key or a line notice waits: the passes
// that take those come between the bytes. The caller has seen that a byte waits (lc_icnt).
void HandleIncomingBurst();
// A line of the client's own ("! " and `text`) on a row of its own in the server area; the cursor
// goes back to the command line.
void ShowNotice(const std::string& text);
// Shows the end of the command line that fits on row 25, after its echo no longer follows the
// buffer.
void ShowCommandLine();
