// A xiangqi position and the rules of moving in it: the board, the side to move, making and
// taking back moves, the pseudo-legal and legal moves, the check test (flying kings included),
// reading and writing FEN, and a Zobrist hash for repetition tests and the engine's table.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qsrv {

// The two sides; red moves first.
enum class Side : uint8_t { kRed = 0, kBlack = 1 };
constexpr Side Other(Side side) {
  return side == Side::kRed ? Side::kBlack : Side::kRed;
}
constexpr int Index(Side side) {
  return static_cast<int>(side);
}

// What a piece is, apart from its side; kNone for an empty square.
enum class Kind : uint8_t {
  kNone = 0,
  kRook,
  kHorse,
  kElephant,
  kAdvisor,
  kKing,
  kCannon,
  kPawn,
};
constexpr int kKindCount = 8;

// A square's content: empty, off the board, or side bit (8 for black) plus kind.
using Piece = uint8_t;
constexpr Piece kEmpty = 0;
constexpr Piece kOffBoard = 0x40;
constexpr Piece kBlackBit = 8;
constexpr Piece MakePiece(Side side, Kind kind) {
  return static_cast<Piece>((side == Side::kBlack ? kBlackBit : 0) | static_cast<uint8_t>(kind));
}
constexpr Kind KindOf(Piece p) {
  return static_cast<Kind>(p & 7);
}
constexpr Side SideOf(Piece p) {
  return (p & kBlackBit) ? Side::kBlack : Side::kRed;
}
constexpr bool IsPiece(Piece p) {
  return p != kEmpty && p != kOffBoard;
}

// Squares index a board padded by two cells on every side (so horse and elephant jumps from
// the edge land on off-board cells), 16 cells a row. Row 0 is red's back row, file 0 is A.
using Square = uint8_t;
constexpr int kFiles = 9;
constexpr int kRows = 10;
constexpr int kStride = 16;
constexpr int kCells = 14 * kStride;
constexpr Square MakeSquare(int file, int row) {
  return static_cast<Square>((row + 2) * kStride + file + 2);
}
constexpr int FileOf(Square sq) {
  return sq % kStride - 2;
}
constexpr int RowOf(Square sq) {
  return sq / kStride - 2;
}
// "H2": the upper-case file and the row.
inline std::string SquareText(Square sq) {
  return {static_cast<char>('A' + FileOf(sq)), static_cast<char>('0' + RowOf(sq))};
}

// A move from one square to another; from == to is the null move, "no move".
struct Move {
  Square from = 0;
  Square to = 0;
  constexpr bool IsNull() const { return from == to; }
  constexpr bool operator==(const Move&) const = default;
};

// The moves of one position, generated into fixed room: no allocation in the search.
class MoveList {
 public:
  // Room for every pseudo-legal move of a xiangqi position: with the pieces a side has, on the
  // points they can reach, a side never has 130 moves. A board with more pieces than that never
  // comes from FromFen; should one be made anyway, the moves beyond the room are left out
  // rather than written past it (and checked builds stop).
  static constexpr int kCapacity = 160;

  void Add(Move m) {
    assert(size_ < kCapacity);
    if (size_ < kCapacity) moves_[size_++] = m;
  }
  int Size() const { return size_; }
  Move& operator[](int i) {
    assert(i >= 0 && i < size_);
    return moves_[i];
  }
  const Move& operator[](int i) const {
    assert(i >= 0 && i < size_);
    return moves_[i];
  }
  const Move* begin() const { return moves_.data(); }
  const Move* end() const { return moves_.data() + size_; }
  void Clear() { size_ = 0; }

 private:
  std::array<Move, kCapacity> moves_{};
  int size_ = 0;
};

// What Make must leave behind for Unmake to restore the position.
struct UndoInfo {
  Piece captured = kEmpty;
};

// A board with the side to move, kept with its kings' squares and hash as moves are made.
class Position {
 public:
  Position();  // an empty board, red to move
  static Position Initial();
  // Accepts r n/h b/e/m a/g k c p (upper case red) and "w", "r" or "b" for the side to move.
  // Only a position of xiangqi is taken: no more pieces of a kind than a side starts with, one
  // king each, kings and advisors in their palaces, elephants on their points in their own
  // half, pawns never behind their starting rows (nor off their files before the river), and
  // the side that has just moved not in check. Fields after the side are ignored. On failure
  // `error` says what is wrong.
  static std::optional<Position> FromFen(std::string_view fen, std::string& error);
  static std::optional<Position> FromFen(std::string_view fen);
  std::string Fen() const;

  Piece At(Square sq) const {
    assert(sq < kCells);
    return cells_[sq];
  }
  Piece At(int file, int row) const { return cells_[MakeSquare(file, row)]; }
  Side ToMove() const { return to_move_; }
  uint64_t Hash() const { return hash_; }
  Square KingSquare(Side side) const { return king_[Index(side)]; }

  // No legality test: the move must be pseudo-legal (a piece of the side to move, to a square
  // on the board that it does not hold itself); asserted in debug builds.
  void Make(Move m, UndoInfo& undo);
  // The move Make was last given here, with what it filled in.
  void Unmake(Move m, const UndoInfo& undo);

  void PseudoMoves(MoveList& out, bool captures_only = false) const;
  // The moves to `target` of `side`'s pieces by their own rules, whoever is to move and
  // ignoring check: the pieces that could capture there (or take back there).
  void MovesTo(Square target, Side side, MoveList& out) const;
  // Hands the move to the other side without moving: for asking what the side that has just
  // moved could do next.
  void PassTurn();
  bool InCheck(Side side) const;
  bool InCheck() const { return InCheck(to_move_); }

  // Legal moves: pseudo-legal ones that leave the mover's king safe and the kings apart.
  void LegalMoves(MoveList& out);
  bool IsLegal(Move m);
  bool HasLegalMove();

 private:
  void Put(Square sq, Piece piece);
  bool LeavesKingSafe(Move m);

  std::array<Piece, kCells> cells_;
  Side to_move_ = Side::kRed;
  std::array<Square, 2> king_{};
  uint64_t hash_ = 0;
};

constexpr std::string_view kInitialFen =
    "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w";

}  // namespace qsrv
