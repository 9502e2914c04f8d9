// The pieces on the graphics screen: the fourteen discs with their glyphs drawn from the source, in
// a red row and a black row, and the capture of each piece's 35 x 35 square into the piece file.
#pragma once

#include <cstdio>

namespace picpack {

// Paints the background and draws the 14 pieces, reading the 350 lines of the source `infile`.
void DrawPieces(std::FILE* infile);

// Captures the 14 squares, red row first, and writes each record whole to `datfile`.
void WriteRecords(std::FILE* datfile);

// Shows "Press any key to quit ... " at the top left.
void DrawQuitPrompt();

}  // namespace picpack
