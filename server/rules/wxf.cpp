#include "server/rules/wxf.h"

#include <algorithm>
#include <vector>

namespace qsrv {
namespace {

// Red writes its pieces with the federation's letters; black, by the usual convention of
// ASCII records, with the same ones.
char Letter(Kind kind) {
  switch (kind) {
    case Kind::kKing:
      return 'K';
    case Kind::kAdvisor:
      return 'A';
    case Kind::kElephant:
      return 'E';
    case Kind::kHorse:
      return 'H';
    case Kind::kRook:
      return 'R';
    case Kind::kCannon:
      return 'C';
    case Kind::kPawn:
      return 'P';
    case Kind::kNone:
      break;
  }
  return '?';
}

// Files from the side's own right: red looks up the board from row 0, black down from row 9.
int FileNumber(Side side, int file) {
  return side == Side::kRed ? kFiles - file : file + 1;
}

// How far forward a row is for the side: 0 at its own back row.
int Advance(Side side, int row) {
  return side == Side::kRed ? row : kRows - 1 - row;
}

char Digit(int n) {
  return static_cast<char>('0' + n);
}

// The rows of the side's pieces of a kind on a file, the front one (farthest forward) first.
std::vector<int> RowsOnFile(const Position& pos, Piece piece, int file) {
  std::vector<int> rows;
  for (int row = 0; row < kRows; ++row)
    if (pos.At(file, row) == piece) rows.push_back(row);
  const Side side = SideOf(piece);
  std::sort(rows.begin(), rows.end(),
            [side](int a, int b) { return Advance(side, a) > Advance(side, b); });
  return rows;
}

// The mark of the place'th of `count` tandem pieces, front first: "+" and "-" for the front
// and rear ones, "++" and "--" for the foremost and rearmost of four or more, and nothing for
// the middle one of an odd number, which is written by its file.
std::string TandemMark(int place, int count) {
  const int from_rear = count - 1 - place;
  if (count >= 4 && place == 0) return "++";
  if (count >= 4 && from_rear == 0) return "--";
  if (count % 2 == 1 && place == count / 2) return "";
  return place < count / 2 ? "+" : "-";
}

// The first two characters: the piece and where it stands.
std::string Designation(const Position& pos, Square from) {
  const Piece piece = pos.At(from);
  const Kind kind = KindOf(piece);
  const Side side = SideOf(piece);
  const int file = FileOf(from);
  const std::string file_digit(1, Digit(FileNumber(side, file)));
  const std::string letter(1, Letter(kind));
  if (kind == Kind::kAdvisor || kind == Kind::kElephant || kind == Kind::kKing)
    return letter + file_digit;
  const std::vector<int> rows = RowsOnFile(pos, piece, file);
  if (rows.size() < 2) return letter + file_digit;
  const int place =
      static_cast<int>(std::find(rows.begin(), rows.end(), RowOf(from)) - rows.begin());
  const std::string mark = TandemMark(place, static_cast<int>(rows.size()));
  if (kind == Kind::kPawn) {
    int tandem_files = 0;
    for (int f = 0; f < kFiles; ++f) tandem_files += RowsOnFile(pos, piece, f).size() >= 2;
    if (tandem_files >= 2) return file_digit + (mark.empty() ? file_digit : mark);
  }
  if (mark.empty()) return letter + file_digit;
  return mark.size() == 2 ? mark : letter + mark;
}

}  // namespace

std::string WxfText(const Position& pos, Move m) {
  const Piece piece = pos.At(m.from);
  const Kind kind = KindOf(piece);
  const Side side = SideOf(piece);
  const int from_file = FileOf(m.from);
  const int to_file = FileOf(m.to);
  const int gain = Advance(side, RowOf(m.to)) - Advance(side, RowOf(m.from));
  const char direction = gain > 0 ? '+' : gain < 0 ? '-' : '.';
  const bool straight =
      kind == Kind::kRook || kind == Kind::kCannon || kind == Kind::kPawn || kind == Kind::kKing;
  // Pieces that move along a file say how far; the rest, and sideways moves, where they land.
  const int last = straight && from_file == to_file ? std::abs(gain) : FileNumber(side, to_file);
  return Designation(pos, m.from) + direction + Digit(last);
}

}  // namespace qsrv
