// The command pane's echo of the typed line: a character drawn or blanked at an echo position, and
// the line moved 20 characters to the left once the echo has reached the pane's right end.
#pragma once

#include <cstdint>

// The glyph of `c` in the 8x8 font, in the drawing colour, at (x, y) of the viewport, which
// ClientPoolWin makes the pane.
void EchoChar(int16_t x, int16_t y, char c);
// A solid 8x8 block in SCREENC at (x, y) of the viewport: the character there blanked.
void BlankEchoChar(int16_t x, int16_t y);
// With the pane the viewport: what it shows from character 20 on is moved to its left end and the
// rest painted out, and the pane is the viewport again. Returns the echo x after the 27 characters
// that stay. Without memory for the copy: "not enough heap space" at the drawing
// position, a key waited for, status 1.
int16_t ScrollCommandPane();
