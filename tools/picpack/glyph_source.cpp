/*
 * All reading here moves one shared file position, so order is everything: a block is 24 glyph
 * rows and then its separator, and one read too many or too few shifts the rows after it. The row,
 * separator and copy functions all go through the same line reader and so agree on what a line is.
 */
#include "tools/picpack/glyph_source.h"

namespace picpack {

std::optional<std::string> ReadLinePiece(std::FILE* file) {
  if (file == nullptr) return std::nullopt;
  std::string piece;
  // A line of 100 characters comes back as 79 and then the remaining 21 with the line end, so it
  // counts as two rows.
  while (piece.size() < std::size_t(kLinePieceChars)) {
    int ch = std::getc(file);
    if (ch == EOF) break;
    // The source is text: a CR LF line end is one LF, so a row from another system reads the same.
    if (ch == '\r') {
      const int next = std::getc(file);
      if (next == '\n') {
        ch = next;
      } else if (next != EOF) {
        // A CR with no LF after it stays in the piece as an ordinary character.
        std::ungetc(next, file);
      }
    }
    piece.push_back(char(ch));
    if (ch == '\n') break;
  }
  if (piece.empty()) return std::nullopt;
  return piece;
}

GlyphRow RowCells(const std::string& row) {
  GlyphRow cells;
  for (std::size_t col = 0; col < row.size() && col < std::size_t(kCellsPerRow); ++col) {
    if (row[col] == '1') cells.set(col);
  }
  return cells;
}

GlyphRow ReadGlyphRow(std::FILE* file) {
  const std::optional<std::string> row = ReadLinePiece(file);
  return row ? RowCells(*row) : GlyphRow();
}

void SkipSeparator(std::FILE* file) {
  (void)ReadLinePiece(file);
}

void convert(std::FILE* src, std::FILE* dest) {
  for (int block = 1; block <= kBlocks; ++block) {
    for (int row = 1; row <= kRowsPerBlock; ++row) {
      const GlyphRow cells = ReadGlyphRow(src);
      for (int col = 1; col <= kCellsPerRow; ++col) std::fputc(cells[col - 1] ? '1' : '0', dest);
      std::fputc('\n', dest);
    }
    SkipSeparator(src);
    std::fputc('\n', dest);
  }
}

}  // namespace picpack
