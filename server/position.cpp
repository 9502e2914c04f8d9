/*
 * Keeps a xiangqi board in one array of cells where points outside the board hold kOffBoard, so
 * sliding pieces stop there without a bounds test. Once a board is built, cells change through
 * Put, which keeps the hash and the king squares in step. PseudoMoves follows piece movement
 * alone; LeavesKingSafe then plays a move with Make, asks InCheck and reverts it with Unmake.
 * LegalMoves, IsLegal and HasLegalMove rest on that test, so they change the position while
 * running and restore it before returning. Moves must be unmade in reverse order, each with its
 * own UndoInfo.
 */
#include "server/position.h"

namespace qsrv {
namespace {

constexpr int kUp = kStride;  // towards black's side
constexpr int kOrth[4] = {kStride, -kStride, 1, -1};
// The sign gives the vertical direction, which InCheck relies on: kStride - 1 is one row up and
// one file down.
constexpr int kDiag[4] = {kStride + 1, kStride - 1, -kStride + 1, -kStride - 1};

constexpr int Forward(Side side) {
  return side == Side::kRed ? kUp : -kUp;
}

constexpr bool OnBoard(int sq) {
  return sq >= 0 && sq < kCells && FileOf(static_cast<Square>(sq)) >= 0 &&
         FileOf(static_cast<Square>(sq)) < kFiles && RowOf(static_cast<Square>(sq)) >= 0 &&
         RowOf(static_cast<Square>(sq)) < kRows;
}

constexpr bool InOwnHalf(Side side, Square sq) {
  return side == Side::kRed ? RowOf(sq) <= 4 : RowOf(sq) >= 5;
}

constexpr bool InPalace(Side side, Square sq) {
  const int file = FileOf(sq);
  const int row = RowOf(sq);
  if (file < 3 || file > 5) return false;
  return side == Side::kRed ? (row >= 0 && row <= 2) : (row >= 7 && row <= 9);
}

constexpr uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Keys are indexed by the raw piece value, then by square. Empty cells have no key, so Put tests
// IsPiece before each lookup.
struct Zobrist {
  std::array<std::array<uint64_t, kCells>, 16> piece{};
  uint64_t black_to_move = 0;
};

constexpr Zobrist MakeZobrist() {
  Zobrist z;
  // The fixed seed gives the same keys on every run; changing it or the drawing order changes
  // every hash.
  uint64_t state = 0x5153525631ULL;
  for (auto& row : z.piece)
    for (auto& key : row) key = SplitMix(state);
  z.black_to_move = SplitMix(state);
  return z;
}

constexpr Zobrist kZobrist = MakeZobrist();

constexpr bool IsOwn(Piece piece, Side side) {
  return IsPiece(piece) && SideOf(piece) == side;
}
constexpr bool IsEnemy(Piece piece, Side side) {
  return IsPiece(piece) && SideOf(piece) != side;
}

std::optional<Kind> KindFromLetter(char c) {
  // Setting bit 0x20 folds upper case to lower, so the caller must read the side from the original
  // character.
  switch (c | 0x20) {
    case 'r':
      return Kind::kRook;
    case 'n':
    case 'h':
      return Kind::kHorse;
    case 'b':
    case 'e':
    case 'm':
      return Kind::kElephant;
    case 'a':
    case 'g':
      return Kind::kAdvisor;
    case 'k':
      return Kind::kKing;
    case 'c':
      return Kind::kCannon;
    case 'p':
      return Kind::kPawn;
    default:
      return std::nullopt;
  }
}

// Indexed by the numeric value of Kind, so the order must follow that enum. Reading accepts more
// letters than these: a horse given as 'h' is written back as 'n'.
constexpr char kLetters[kKindCount] = {'?', 'r', 'n', 'b', 'a', 'k', 'c', 'p'};

}  // namespace

Position::Position() {
  cells_.fill(kOffBoard);
  for (int row = 0; row < kRows; ++row)
    for (int file = 0; file < kFiles; ++file) cells_[MakeSquare(file, row)] = kEmpty;
}

Position Position::Initial() {
  // Dereferenced unchecked, so kInitialFen must satisfy every test in FromFen.
  return *FromFen(kInitialFen);
}

// XORs the old piece's key out and the new one's in, which makes the change reversible. Emptying a
// cell leaves king_ alone, so a king's square stays right when Make fills the destination and then
// clears the origin.
void Position::Put(Square sq, Piece piece) {
  if (IsPiece(cells_[sq])) hash_ ^= kZobrist.piece[cells_[sq]][sq];
  cells_[sq] = piece;
  if (IsPiece(piece)) {
    hash_ ^= kZobrist.piece[piece][sq];
    if (KindOf(piece) == Kind::kKing) king_[Index(SideOf(piece))] = sq;
  }
}

std::optional<Position> Position::FromFen(std::string_view fen) {
  Position pos;
  // FEN lists the highest row first, so rows count down while files count up.
  int row = kRows - 1;
  int file = 0;
  size_t i = 0;
  int kings[2] = {0, 0};
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c == '/') {
      if (file != kFiles || row == 0) return std::nullopt;
      --row;
      file = 0;
    } else if (c >= '1' && c <= '9') {
      // A digit skips that many empty points: in "4k4" the file goes to 4, the king takes it to 5,
      // and the last digit to 9.
      file += c - '0';
      if (file > kFiles) return std::nullopt;
    } else {
      const auto kind = KindFromLetter(c);
      if (!kind || file >= kFiles) return std::nullopt;
      const Side side = (c >= 'a' && c <= 'z') ? Side::kBlack : Side::kRed;
      const Square sq = MakeSquare(file, row);
      if (*kind == Kind::kKing) {
        if (!InPalace(side, sq)) return std::nullopt;
        ++kings[Index(side)];
      }
      pos.Put(sq, MakePiece(side, *kind));
      ++file;
    }
  }
  // Each side needs exactly one king, since InCheck starts its search from king_.
  if (row != 0 || file != kFiles || kings[0] != 1 || kings[1] != 1) return std::nullopt;
  while (i < fen.size() && fen[i] == ' ') ++i;
  // The side field may be absent; only its first character is read, and what follows is ignored.
  if (i < fen.size()) {
    const char side = fen[i];
    if (side == 'b' || side == 'B') {
      pos.to_move_ = Side::kBlack;
      pos.hash_ ^= kZobrist.black_to_move;
    } else if (side != 'w' && side != 'W' && side != 'r' && side != 'R') {
      return std::nullopt;
    }
  }
  return pos;
}

std::string Position::Fen() const {
  std::string out;
  for (int row = kRows - 1; row >= 0; --row) {
    int empty = 0;
    for (int file = 0; file < kFiles; ++file) {
      const Piece p = At(file, row);
      if (p == kEmpty) {
        ++empty;
        continue;
      }
      // A run of empty points is written only when a piece or the row's end closes it, so no zero
      // appears.
      if (empty) out += static_cast<char>('0' + empty);
      empty = 0;
      const char letter = kLetters[static_cast<int>(KindOf(p))];
      out += SideOf(p) == Side::kRed ? static_cast<char>(letter - 0x20) : letter;
    }
    if (empty) out += static_cast<char>('0' + empty);
    if (row) out += '/';
  }
  out += to_move_ == Side::kRed ? " w" : " b";
  return out;
}

// Checks ownership by assertion only; legality is the caller's concern. The captured cell must be
// saved before Put overwrites it.
void Position::Make(Move m, UndoInfo& undo) {
  assert(IsOwn(cells_[m.from], to_move_));
  assert(cells_[m.to] != kOffBoard && !IsOwn(cells_[m.to], to_move_));
  undo.captured = cells_[m.to];
  const Piece mover = cells_[m.from];
  Put(m.to, mover);
  Put(m.from, kEmpty);
  to_move_ = Other(to_move_);
  hash_ ^= kZobrist.black_to_move;
}

void Position::Unmake(Move m, const UndoInfo& undo) {
  assert(IsOwn(cells_[m.to], Other(to_move_)) && cells_[m.from] == kEmpty);
  const Piece mover = cells_[m.to];
  // Putting the mover back first also returns king_ to its old square if the mover is a king.
  Put(m.from, mover);
  Put(m.to, undo.captured);
  to_move_ = Other(to_move_);
  hash_ ^= kZobrist.black_to_move;
}

void Position::PseudoMoves(MoveList& out, bool captures_only) const {
  const Side side = to_move_;
  // Takes an empty target unless only captures are wanted, and an enemy target in either mode. Own
  // pieces and off-board cells are refused, so callers may pass the cell that ended a slide.
  auto add = [&](Square from, int to) {
    const Piece target = cells_[to];
    if (target == kEmpty ? !captures_only : IsEnemy(target, side))
      out.Add({from, static_cast<Square>(to)});
  };
  for (int row = 0; row < kRows; ++row) {
    for (int file = 0; file < kFiles; ++file) {
      const Square sq = MakeSquare(file, row);
      const Piece p = cells_[sq];
      if (!IsOwn(p, side)) continue;
      switch (KindOf(p)) {
        case Kind::kRook:
          for (int d : kOrth) {
            int t = sq + d;
            for (; cells_[t] == kEmpty; t += d) add(sq, t);
            add(sq, t);
          }
          break;
        case Kind::kCannon:
          for (int d : kOrth) {
            int t = sq + d;
            for (; cells_[t] == kEmpty; t += d) add(sq, t);
            // With no screen before the edge there is nothing to jump, and sliding on would leave
            // the border behind.
            if (cells_[t] == kOffBoard) continue;
            // Beyond the screen only the next piece matters. From b2 with a screen on e2 and an
            // enemy on h2, the cannon may move to c2 or d2, or capture on h2.
            for (t += d; cells_[t] == kEmpty; t += d) {
            }
            if (IsEnemy(cells_[t], side)) out.Add({sq, static_cast<Square>(t)});
          }
          break;
        case Kind::kHorse:
          for (int d : kOrth) {
            // The leg is the orthogonal neighbour, and a piece there blocks both jumps over it.
            // From b0, an empty b1 opens a2 and c2.
            const int leg = sq + d;
            if (cells_[leg] != kEmpty) continue;
            const int side_step = (d == kStride || d == -kStride) ? 1 : kStride;
            add(sq, leg + d + side_step);
            add(sq, leg + d - side_step);
          }
          break;
        case Kind::kElephant:
          for (int d : kDiag) {
            // The midpoint must be empty, and the half test below keeps elephants from crossing
            // the river.
            if (cells_[sq + d] != kEmpty) continue;
            const int t = sq + 2 * d;
            if (cells_[t] != kOffBoard && InOwnHalf(side, static_cast<Square>(t))) add(sq, t);
          }
          break;
        case Kind::kAdvisor:
          for (int d : kDiag)
            if (InPalace(side, static_cast<Square>(sq + d))) add(sq, sq + d);
          break;
        case Kind::kKing:
          for (int d : kOrth)
            if (InPalace(side, static_cast<Square>(sq + d))) add(sq, sq + d);
          break;
        case Kind::kPawn:
          add(sq, sq + Forward(side));
          if (!InOwnHalf(side, sq)) {
            add(sq, sq + 1);
            add(sq, sq - 1);
          }
          break;
        case Kind::kNone:
          break;
      }
    }
  }
}

// Looks outward from the king for each kind of attacker instead of generating the enemy's moves.
bool Position::InCheck(Side side) const {
  const Square king_sq = king_[Index(side)];
  const Side enemy = Other(side);
  const Piece rook = MakePiece(enemy, Kind::kRook);
  const Piece cannon = MakePiece(enemy, Kind::kCannon);
  const Piece king = MakePiece(enemy, Kind::kKing);
  const Piece horse = MakePiece(enemy, Kind::kHorse);
  const Piece pawn = MakePiece(enemy, Kind::kPawn);
  for (int d : kOrth) {
    int t = king_sq + d;
    while (cells_[t] == kEmpty) t += d;
    const Piece first = cells_[t];
    if (first == kOffBoard) continue;
    if (first == rook) return true;
    // Kings facing each other on an open file count as check, which also forbids a move that
    // exposes them.
    if (first == king && (d == kStride || d == -kStride)) return true;
    for (t += d; cells_[t] == kEmpty; t += d) {
    }
    if (cells_[t] == cannon) return true;
  }
  for (int d : kDiag) {
    // A horse's leg is beside the horse, not the king, so seen from here it is a diagonal
    // neighbour: a horse on f2 reaches a king on e0 through f1.
    if (cells_[king_sq + d] != kEmpty) continue;
    const int vertical = d > 0 ? kStride : -kStride;
    const int horizontal = d - vertical;
    if (cells_[king_sq + d + vertical] == horse || cells_[king_sq + d + horizontal] == horse)
      return true;
  }
  // A pawn beside the king has necessarily crossed the river, so its sideways step needs no
  // further test.
  return cells_[king_sq - Forward(enemy)] == pawn || cells_[king_sq + 1] == pawn ||
         cells_[king_sq - 1] == pawn;
}

bool Position::LeavesKingSafe(Move m) {
  // Saved first because Make passes the turn, and the king to test is the mover's.
  const Side mover = to_move_;
  UndoInfo undo;
  Make(m, undo);
  const bool safe = !InCheck(mover);
  Unmake(m, undo);
  return safe;
}

void Position::LegalMoves(MoveList& out) {
  MoveList pseudo;
  PseudoMoves(pseudo);
  out.Clear();
  for (Move m : pseudo)
    if (LeavesKingSafe(m)) out.Add(m);
}

bool Position::IsLegal(Move m) {
  // Rejects squares off the board before the move is compared with the generated ones.
  if (!OnBoard(m.from) || !OnBoard(m.to)) return false;
  MoveList pseudo;
  PseudoMoves(pseudo);
  for (Move p : pseudo)
    if (p == m) return LeavesKingSafe(m);
  return false;
}

// Stops at the first legal move. False covers both checkmate and stalemate; InCheck tells them
// apart.
bool Position::HasLegalMove() {
  MoveList pseudo;
  PseudoMoves(pseudo);
  for (Move m : pseudo)
    if (LeavesKingSafe(m)) return true;
  return false;
}

}  // namespace qsrv
