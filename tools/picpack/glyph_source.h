// Reading the ASCII-art glyph source of the fourteen pieces: lines taken in pieces of at most 79
// characters, the cells a glyph row sets, and `convert`, which writes the normalised copy in which
// every cell is "0" or "1".
#pragma once

#include <bitset>
#include <cstdio>
#include <optional>
#include <string>

namespace picpack {

constexpr int kBlocks = 14;
constexpr int kRowsPerBlock = 24;
constexpr int kCellsPerRow = 24;
// A line is read into 80 characters with the terminator, so at most 79 of them come at a time.
constexpr int kLinePieceChars = 79;

// Bit c - 1 stands for cell c of a row.
using GlyphRow = std::bitset<kCellsPerRow>;

// The next piece of a line from `file`: up to and including the line end (LF, or CR LF, which comes
// back as LF), at most 79 characters.
// nullopt at the end of the file, and for no file at all (a source that could not be opened again).
std::optional<std::string> ReadLinePiece(std::FILE* file);

// The cells that a row sets: "1" sets a cell; any other character, and any position past the row's
// end, leaves it unset.
GlyphRow RowCells(const std::string& row);

// The next glyph row of `file`; a row past the end of the file sets nothing.
GlyphRow ReadGlyphRow(std::FILE* file);

// Reads and drops a block's separator line.
void SkipSeparator(std::FILE* file);

// Writes the normalised copy of the source `src` (read from its current position) to `dest`: for
// each of the 14 blocks, 24 lines of 24 "0"/"1" characters, then an empty line.
void convert(std::FILE* src, std::FILE* dest);

}  // namespace picpack
