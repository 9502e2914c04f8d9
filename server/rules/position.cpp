/*
 * Holds a xiangqi board in a padded array and works out moves and checks from it. Once a position
 * is constructed, its cells change through Put, which keeps the hash and the kings' squares in
 * step, while Make, Unmake and PassTurn flip the side to move together with its hash key. FromFen
 * refuses boards without exactly one king a side, which InCheck relies on. The legality methods
 * take the list from PseudoMoves, play a move with Make, ask InCheck and take it back with Unmake,
 * so they are not const yet leave the position as they found it.
 */
#include "server/rules/position.h"

namespace qsrv {
namespace {

constexpr int kUp = kStride;  // towards black's side
constexpr int kOrth[4] = {kStride, -kStride, 1, -1};
constexpr int kDiag[4] = {kStride + 1, kStride - 1, -kStride + 1, -kStride - 1};

constexpr int Forward(Side side) {
  return side == Side::kRed ? kUp : -kUp;
}

// Takes an int because the range has to be tested before the cast: -1 would turn into 255 as a
// Square. The file and row tests then reject the padding cells inside the array.
constexpr bool OnBoard(int sq) {
  return sq >= 0 && sq < kCells && FileOf(static_cast<Square>(sq)) >= 0 &&
         FileOf(static_cast<Square>(sq)) < kFiles && RowOf(static_cast<Square>(sq)) >= 0 &&
         RowOf(static_cast<Square>(sq)) < kRows;
}

// Looks at the row alone, so padding cells can pass; callers that may step off the board test for
// that separately.
constexpr bool InOwnHalf(Side side, Square sq) {
  return side == Side::kRed ? RowOf(sq) <= 4 : RowOf(sq) >= 5;
}

// False for padding cells too, so a king's or advisor's step needs no separate edge test.
constexpr bool InPalace(Side side, Square sq) {
  const int file = FileOf(sq);
  const int row = RowOf(sq);
  if (file < 3 || file > 5) return false;
  return side == Side::kRed ? (row >= 0 && row <= 2) : (row >= 7 && row <= 9);
}

// One step of the SplitMix64 generator: moves the state on and returns a scrambled copy of it.
constexpr uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The first index of piece is the raw Piece code, which goes up to 15 for a black pawn (8 + 7).
struct Zobrist {
  std::array<std::array<uint64_t, kCells>, 16> piece{};
  uint64_t black_to_move = 0;
};

// The fixed seed and fixed order of draws give the same keys in every run; changing either changes
// every hash.
constexpr Zobrist MakeZobrist() {
  Zobrist z;
  uint64_t state = 0x5153525631ULL;
  for (auto& row : z.piece)
    for (auto& key : row) key = SplitMix(state);
  z.black_to_move = SplitMix(state);
  return z;
}

constexpr Zobrist kZobrist = MakeZobrist();

// IsPiece has to be asked as well, since SideOf calls empty and off-board cells red: neither has
// the black bit.
constexpr bool IsOwn(Piece piece, Side side) {
  return IsPiece(piece) && SideOf(piece) == side;
}
constexpr bool IsEnemy(Piece piece, Side side) {
  return IsPiece(piece) && SideOf(piece) != side;
}

std::optional<Kind> KindFromLetter(char c) {
  // Setting bit 0x20 folds upper case into lower, so the side must be read from the original
  // letter.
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

// Indexed by Kind. Fen writes these letters, so a horse read as "h" comes back as "n".
constexpr char kLetters[kKindCount] = {'?', 'r', 'n', 'b', 'a', 'k', 'c', 'p'};
// Each side's pieces at the start, by kind: no position of a game has more.
constexpr int kStartingCount[kKindCount] = {0, 2, 2, 2, 2, 1, 2, 5};

constexpr std::string_view kKindNames[kKindCount] = {"",        "rook", "horse",  "elephant",
                                                     "advisor", "king", "cannon", "pawn"};

constexpr std::string_view KindName(Kind kind) {
  return kKindNames[static_cast<int>(kind)];
}

constexpr std::string_view SideName(Side side) {
  return side == Side::kRed ? "red" : "black";
}

// Why a piece of this kind can never stand on the point in a game; empty where it can.
std::string_view WrongPoint(Side side, Kind kind, Square sq) {
  const int file = FileOf(sq);
  // Rows counted from the side's own back row.
  const int rank = side == Side::kRed ? RowOf(sq) : kRows - 1 - RowOf(sq);
  switch (kind) {
    case Kind::kKing:
      if (!InPalace(side, sq)) return "is outside its palace";
      break;
    case Kind::kAdvisor:
      // The palace's corners and centre, where file and row add up to an odd number.
      if (!InPalace(side, sq) || (file + rank) % 2 == 0) return "is not on an advisor's point";
      break;
    case Kind::kElephant:
      // Rows 0, 2 and 4 of its own half: files C and G on the outer rows, A, E and I between.
      if (!((rank == 0 || rank == 4) && (file == 2 || file == 6)) &&
          !(rank == 2 && (file == 0 || file == 4 || file == 8)))
        return "is not on an elephant's point";
      break;
    case Kind::kPawn:
      if (rank < 3) return "is behind its starting row";
      if (rank < 5 && file % 2 != 0) return "is off its file before crossing the river";
      break;
    default:
      break;
  }
  return {};
}

}  // namespace

Position::Position() {
  // Everything starts as off-board and the 90 points are then opened, which leaves the border that
  // stops the sliding loops.
  cells_.fill(kOffBoard);
  for (int row = 0; row < kRows; ++row)
    for (int file = 0; file < kFiles; ++file) cells_[MakeSquare(file, row)] = kEmpty;
}

Position Position::Initial() {
  return *FromFen(kInitialFen);
}

// XOR takes the old piece's key out and puts the new one's in. Lifting a king leaves king_ at its
// last square; it changes when a king is put down.
void Position::Put(Square sq, Piece piece) {
  if (IsPiece(cells_[sq])) hash_ ^= kZobrist.piece[cells_[sq]][sq];
  cells_[sq] = piece;
  if (IsPiece(piece)) {
    hash_ ^= kZobrist.piece[piece][sq];
    if (KindOf(piece) == Kind::kKing) king_[Index(SideOf(piece))] = sq;
  }
}

std::optional<Position> Position::FromFen(std::string_view fen) {
  std::string ignored;
  return FromFen(fen, ignored);
}

std::optional<Position> Position::FromFen(std::string_view fen, std::string& error) {
  auto refuse = [&error](std::string why) -> std::optional<Position> {
    error = std::move(why);
    return std::nullopt;
  };
  constexpr std::string_view kBadBoard = "the board is not 10 rows of 9 points, parted by \"/\"";
  Position pos;
  // FEN starts with black's back row, so rows are filled from 9 down to 0.
  int row = kRows - 1;
  int file = 0;
  size_t i = 0;
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c == '/') {
      // A slash must close a full row, and none may follow row 0.
      if (file != kFiles || row == 0) return refuse(std::string(kBadBoard));
      --row;
      file = 0;
    } else if (c >= '1' && c <= '9') {
      // A file of 9 means the row is full; no piece can be put there.
      file += c - '0';
      if (file > kFiles) return refuse(std::string(kBadBoard));
    } else {
      const auto kind = KindFromLetter(c);
      if (!kind) return refuse("\"" + std::string(1, c) + "\" is not a piece");
      // Without this test a tenth piece would be written into the padding.
      if (file >= kFiles) return refuse(std::string(kBadBoard));
      const Side side = (c >= 'a' && c <= 'z') ? Side::kBlack : Side::kRed;
      const Square sq = MakeSquare(file, row);
      if (const std::string_view wrong = WrongPoint(side, *kind, sq); !wrong.empty())
        return refuse(std::string(SideName(side)) + " " + std::string(KindName(*kind)) + " on " +
                      SquareText(sq) + " " + std::string(wrong));
      pos.Put(sq, MakePiece(side, *kind));
      ++file;
    }
  }
  // No slash closes the last row, so its length is checked here. Empty text and missing rows fail
  // here too.
  if (row != 0 || file != kFiles) return refuse(std::string(kBadBoard));
  for (const Side side : {Side::kRed, Side::kBlack}) {
    for (int k = 1; k < kKindCount; ++k) {
      const Kind kind = static_cast<Kind>(k);
      int count = 0;
      for (Piece piece : pos.cells_) count += piece == MakePiece(side, kind);
      const int most = kStartingCount[k];
      // This must come before the InCheck call below, which starts from the king's square and has
      // no meaning without a king.
      if (kind == Kind::kKing && count != 1)
        return refuse(std::string(SideName(side)) + " has " + std::to_string(count) +
                      " kings; each side has one");
      if (count > most)
        return refuse(std::string(SideName(side)) + " has " + std::to_string(count) + " " +
                      std::string(KindName(kind)) + "s; a side has at most " +
                      std::to_string(most));
    }
  }
  while (i < fen.size() && fen[i] == ' ') ++i;
  // A board with no side after it leaves red to move.
  if (i < fen.size()) {
    const char side = fen[i];
    if (side == 'b' || side == 'B') {
      pos.to_move_ = Side::kBlack;
      // Red to move has no key of its own, so black's key is the whole difference between the two
      // turns.
      pos.hash_ ^= kZobrist.black_to_move;
    } else if (side != 'w' && side != 'W' && side != 'r' && side != 'R') {
      return refuse("the side to move is \"" + std::string(1, side) + "\", not w, r or b");
    }
  }
  // The capture of a king is no move of xiangqi, so the side that has just moved cannot be
  // left in check (the kings facing each other included).
  if (pos.InCheck(Other(pos.to_move_)))
    return refuse(std::string(SideName(Other(pos.to_move_))) + " is in check with " +
                  std::string(SideName(pos.to_move_)) + " to move");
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
      // A run of empty points is written when a piece ends it, or after the loop at the end of the
      // row: "1C5C1".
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

void Position::Make(Move m, UndoInfo& undo) {
  assert(IsOwn(cells_[m.from], to_move_));
  assert(cells_[m.to] != kOffBoard && !IsOwn(cells_[m.to], to_move_));
  // Must be saved before Put overwrites the cell; Unmake has no other source for the captured
  // piece.
  undo.captured = cells_[m.to];
  const Piece mover = cells_[m.from];
  Put(m.to, mover);
  Put(m.from, kEmpty);
  to_move_ = Other(to_move_);
  hash_ ^= kZobrist.black_to_move;
}

// Put applies the same XOR keys again, which cancels them, and restores the king's square if a
// king moved. Moves must be taken back in reverse order.
void Position::Unmake(Move m, const UndoInfo& undo) {
  assert(IsOwn(cells_[m.to], Other(to_move_)) && cells_[m.from] == kEmpty);
  const Piece mover = cells_[m.to];
  Put(m.from, mover);
  Put(m.to, undo.captured);
  to_move_ = Other(to_move_);
  hash_ ^= kZobrist.black_to_move;
}

void Position::PseudoMoves(MoveList& out, bool captures_only) const {
  const Side side = to_move_;
  auto add = [&](Square from, int to) {
    const Piece target = cells_[to];
    // Own pieces and off-board cells fail IsEnemy, so the callers below may pass the cell where a
    // slide stopped without looking at it.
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
            // The edge came before any piece, so there is no screen to jump over.
            if (cells_[t] == kOffBoard) continue;
            for (t += d; cells_[t] == kEmpty; t += d) {
            }
            // From the initial position the cannon on B2 slides to B3 through B6, finds its screen
            // on B7, passes the empty B8 and takes the horse on B9.
            if (IsEnemy(cells_[t], side)) out.Add({sq, static_cast<Square>(t)});
          }
          break;
        case Kind::kHorse:
          for (int d : kOrth) {
            const int leg = sq + d;
            if (cells_[leg] != kEmpty) continue;
            // The side step is at right angles to the leg. A horse on B0 is cell 35; going up, its
            // leg is 51 and its targets are 66 and 68, which are A2 and C2.
            const int side_step = (d == kStride || d == -kStride) ? 1 : kStride;
            add(sq, leg + d + side_step);
            add(sq, leg + d - side_step);
          }
          break;
        case Kind::kElephant:
          for (int d : kDiag) {
            // An elephant is blocked by a piece on the point it crosses.
            if (cells_[sq + d] != kEmpty) continue;
            const int t = sq + 2 * d;
            if (cells_[t] != kOffBoard && InOwnHalf(side, static_cast<Square>(t))) add(sq, t);
          }
          break;
        case Kind::kAdvisor:
          for (int d : kDiag)
            if (InPalace(side, static_cast<Square>(sq + d))) add(sq, sq + d);
          break;
        // Capturing along the file between facing kings is not generated; InCheck covers that
        // case.
        case Kind::kKing:
          for (int d : kOrth)
            if (InPalace(side, static_cast<Square>(sq + d))) add(sq, sq + d);
          break;
        case Kind::kPawn:
          add(sq, sq + Forward(side));
          // Across the river a pawn may also step sideways; it never steps back.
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

// Follows each piece's way of moving backwards from the target. For cannons it finds jumps alone,
// since a cannon's plain slide captures nothing.
void Position::MovesTo(Square target, Side side, MoveList& out) const {
  auto add_if = [&](int from, Kind kind) {
    if (cells_[from] == MakePiece(side, kind)) out.Add({static_cast<Square>(from), target});
  };
  for (int d : kOrth) {
    int t = target + d;
    while (cells_[t] == kEmpty) t += d;
    if (cells_[t] == kOffBoard) continue;
    add_if(t, Kind::kRook);
    // The first piece on the line, whatever its side, is the screen for a cannon behind it.
    for (t += d; cells_[t] == kEmpty; t += d) {
    }
    if (cells_[t] != kOffBoard) add_if(t, Kind::kCannon);
  }
  for (int d : kOrth) {
    if (InPalace(side, target)) add_if(target + d, Kind::kKing);
    // A pawn comes from behind, or from the side once it has crossed the river.
    const int from = target + d;
    if (d == -Forward(side) ||
        ((d == 1 || d == -1) && OnBoard(from) && !InOwnHalf(side, static_cast<Square>(from))))
      add_if(from, Kind::kPawn);
  }
  for (int d : kDiag) {
    if (InPalace(side, target)) add_if(target + d, Kind::kAdvisor);
    // Must follow the advisor test, because an attacking advisor stands on this very neighbour.
    if (cells_[target + d] != kEmpty) continue;
    // The diagonal neighbour is both the elephant's eye and the leg of the horses beyond it.
    if (InOwnHalf(side, target) && cells_[target + 2 * d] != kOffBoard)
      add_if(target + 2 * d, Kind::kElephant);
    // Splits the diagonal into its row and file parts: d = -15 gives vertical -16 and horizontal
    // 1. The horses then stand two rows and one file away, or one row and two files.
    const int vertical = d > 0 ? kStride : -kStride;
    const int horizontal = d - vertical;
    add_if(target + d + vertical, Kind::kHorse);
    add_if(target + d + horizontal, Kind::kHorse);
  }
}

// Calling this twice restores both the side and the hash.
void Position::PassTurn() {
  to_move_ = Other(to_move_);
  hash_ ^= kZobrist.black_to_move;
}

// Looks outwards from the king instead of generating the enemy's moves, so it works whoever is to
// move. Elephants and advisors are not asked about, as they cannot reach the other palace.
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
    // Kings facing each other on an open file count as check for both sides.
    if (first == king && (d == kStride || d == -kStride)) return true;
    for (t += d; cells_[t] == kEmpty; t += d) {
    }
    if (cells_[t] == cannon) return true;
  }
  for (int d : kDiag) {
    // This neighbour is the leg of both horses beyond it, so a piece here blocks them.
    if (cells_[king_sq + d] != kEmpty) continue;
    const int vertical = d > 0 ? kStride : -kStride;
    const int horizontal = d - vertical;
    if (cells_[king_sq + d + vertical] == horse || cells_[king_sq + d + horizontal] == horse)
      return true;
  }
  // An enemy pawn attacks forwards from the point in front of the king. The sideways cases need no
  // river test, unlike in MovesTo: a pawn beside a king in its palace has already crossed.
  return cells_[king_sq - Forward(enemy)] == pawn || cells_[king_sq + 1] == pawn ||
         cells_[king_sq - 1] == pawn;
}

bool Position::LeavesKingSafe(Move m) {
  // Taken before Make, which hands the turn to the other side.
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
  // PseudoMoves adds to the list it is given, whereas this method replaces what the caller's list
  // held.
  out.Clear();
  for (Move m : pseudo)
    if (LeavesKingSafe(m)) out.Add(m);
}

// The move may come from outside: it is played only if it is on the generated list, which meets
// Make's precondition. A null move is never on that list.
bool Position::IsLegal(Move m) {
  if (!OnBoard(m.from) || !OnBoard(m.to)) return false;
  MoveList pseudo;
  PseudoMoves(pseudo);
  for (Move p : pseudo)
    if (p == m) return LeavesKingSafe(m);
  return false;
}

// Stops at the first legal move. False does not tell whether the side is in check; InCheck does.
bool Position::HasLegalMove() {
  MoveList pseudo;
  PseudoMoves(pseudo);
  for (Move m : pseudo)
    if (LeavesKingSafe(m)) return true;
  return false;
}

}  // namespace qsrv
