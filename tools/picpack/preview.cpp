/*
 * The graphics screen is the working store: the pieces are painted in two rows of seven, and the
 * records are then read back from those same pixels. Drawing must therefore come before writing,
 * with nothing painted over the squares in between. Both passes take their positions from the same
 * row constants, so the capture finds each piece where it was drawn.
 */
#include "tools/picpack/preview.h"

#include <vector>

#include "platform/graphics/graphics.h"
#include "tools/picpack/glyph_source.h"

namespace picpack {

namespace {

// A row of seven pieces: where it stands, its colours and what the preview shows for them. Palette
// values only change what the user sees, never the indices captured.
struct PieceRow {
  int y;
  int disc_color;
  int glyph_color;
  int disc_ega;
  int glyph_ega;
};
constexpr PieceRow kRedRow = {150, 13, 9, 63, 36};
constexpr PieceRow kBlackRow = {250, 7, 3, 0, 63};
constexpr int kFirstX = 40;
constexpr int kStepX = 40;
constexpr int kPiecesPerRow = 7;
constexpr int kBackgroundEga = 38;
constexpr int kRadius = 17;
// The disc centre and the captured square, relative to a piece's reference point.
constexpr int kCentreOffset = 12;
// Both bounds are inclusive and just enclose the disc: 12 - 17 = -5 and 12 + 17 = 29, which gives
// 35 pixels a side. A new radius or centre has to move them too.
constexpr int kSquareFrom = -5;
constexpr int kSquareTo = 29;

void DrawRow(std::FILE* infile, const PieceRow& piece_row) {
  int x = kFirstX;
  const int y = piece_row.y;
  platform::SetPalette(piece_row.disc_color, piece_row.disc_ega);
  platform::SetPalette(piece_row.glyph_color, piece_row.glyph_ega);
  for (int block = 1; block <= kPiecesPerRow; ++block) {
    // The step comes before the drawing, so the pieces stand at x = 80, 120 and so on up to 320.
    x += kStepX;
    platform::SetColor(piece_row.disc_color);
    platform::Circle(x + kCentreOffset, y + kCentreOffset, kRadius);
    platform::SetFillColor(piece_row.disc_color);
    // The fill spreads until it meets the border colour, so the circle must already stand in that
    // colour, and the glyph has to follow or it would be painted over.
    platform::FloodFill(x + kCentreOffset, y + kCentreOffset, piece_row.disc_color);
    for (int row = 1; row <= kRowsPerBlock; ++row) {
      const GlyphRow cells = ReadGlyphRow(infile);
      for (int col = 1; col <= kCellsPerRow; ++col) {
        if (cells[col - 1]) platform::PutPixel(x + col, y + row, piece_row.glyph_color);
      }
    }
    SkipSeparator(infile);
  }
}

void WriteRow(std::FILE* datfile, const PieceRow& piece_row) {
  const int first_x = kFirstX + kStepX;
  const unsigned size = platform::ImageSize(first_x + kSquareFrom, piece_row.y + kSquareFrom,
                                            first_x + kSquareTo, piece_row.y + kSquareTo);
  // One buffer serves the whole row, since its squares are all the same size.
  std::vector<uint8_t> buffer(size);
  int x = kFirstX;
  const int y = piece_row.y;
  for (int i = 1; i <= kPiecesPerRow; ++i) {
    x += kStepX;
    platform::GetImage(x + kSquareFrom, y + kSquareFrom, x + kSquareTo, y + kSquareTo,
                       buffer.data());
    std::fwrite(buffer.data(), 1, buffer.size(), datfile);
  }
}

}  // namespace

void DrawPieces(std::FILE* infile) {
  platform::SetPalette(0, kBackgroundEga);
  platform::SetFillColor(0);
  platform::Bar(0, 0, 639, 479);
  DrawRow(infile, kRedRow);
  DrawRow(infile, kBlackRow);
}

void WriteRecords(std::FILE* datfile) {
  WriteRow(datfile, kRedRow);
  WriteRow(datfile, kBlackRow);
}

void DrawQuitPrompt() {
  // Index 15 belongs to neither the background nor a piece row, so changing it recolours no piece.
  platform::SetPalette(15, 0);
  platform::SetColor(15);
  platform::OutTextXY(20, 10, "Press any key to quit ... ");
}

}  // namespace picpack
