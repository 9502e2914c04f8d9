// A second, deliberately plain reading of the move rules for tests: each from-to pair is
// judged by the piece's own rule on a 10 x 9 array, and check by asking whether any enemy
// piece could move onto the king. Slow, and sharing no code with the server's generator.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

#include "server/rules/position.h"

namespace qsrv {

struct NaiveBoard {
  // cell[row][file]: 0 empty, else 'R','N','B','A','K','C','P' (lower case black).
  std::array<std::array<char, 9>, 10> cell{};
  bool red_to_move = true;
};

inline NaiveBoard ToNaive(const Position& pos) {
  static constexpr char kLetters[] = "?RNBAKCP";
  NaiveBoard b;
  for (int r = 0; r < 10; ++r)
    for (int f = 0; f < 9; ++f) {
      const Piece p = pos.At(f, r);
      if (!IsPiece(p)) continue;
      const char c = kLetters[static_cast<int>(KindOf(p))];
      b.cell[r][f] = SideOf(p) == Side::kRed ? c : static_cast<char>(c + 32);
    }
  b.red_to_move = pos.ToMove() == Side::kRed;
  return b;
}

inline bool NaiveIsRed(char c) {
  return c >= 'A' && c <= 'Z';
}

inline int NaiveBetween(const NaiveBoard& b, int r1, int f1, int r2, int f2) {
  int count = 0;
  if (r1 == r2) {
    for (int f = std::min(f1, f2) + 1; f < std::max(f1, f2); ++f) count += b.cell[r1][f] != 0;
  } else {
    for (int r = std::min(r1, r2) + 1; r < std::max(r1, r2); ++r) count += b.cell[r][f1] != 0;
  }
  return count;
}

// Whether the piece on (r1, f1) may go to (r2, f2) by its own rule, ignoring check.
inline bool NaivePieceMayGo(const NaiveBoard& b, int r1, int f1, int r2, int f2) {
  const char p = b.cell[r1][f1];
  if (!p || (r1 == r2 && f1 == f2)) return false;
  const bool red = NaiveIsRed(p);
  const char target = b.cell[r2][f2];
  if (target && NaiveIsRed(target) == red) return false;
  const int dr = r2 - r1, df = f2 - f1;
  const int ar = std::abs(dr), af = std::abs(df);
  const bool in_palace = f2 >= 3 && f2 <= 5 && (red ? r2 <= 2 : r2 >= 7);
  switch (p & ~32) {
    case 'R':
      return (dr == 0 || df == 0) && NaiveBetween(b, r1, f1, r2, f2) == 0;
    case 'C':
      if (dr != 0 && df != 0) return false;
      return NaiveBetween(b, r1, f1, r2, f2) == (target ? 1 : 0);
    case 'N':
      if (ar == 2 && af == 1) return b.cell[r1 + dr / 2][f1] == 0;
      if (ar == 1 && af == 2) return b.cell[r1][f1 + df / 2] == 0;
      return false;
    case 'B':
      return ar == 2 && af == 2 && b.cell[r1 + dr / 2][f1 + df / 2] == 0 &&
             (red ? r2 <= 4 : r2 >= 5);
    case 'A':
      return ar == 1 && af == 1 && in_palace;
    case 'K':
      return ar + af == 1 && in_palace;
    case 'P': {
      const int forward = red ? 1 : -1;
      const bool crossed = red ? r1 >= 5 : r1 <= 4;
      return (dr == forward && df == 0) || (crossed && dr == 0 && af == 1);
    }
  }
  return false;
}

inline bool NaiveInCheck(const NaiveBoard& b, bool red) {
  int kr = -1, kf = -1, er = -1, ef = -1;
  for (int r = 0; r < 10; ++r)
    for (int f = 0; f < 9; ++f) {
      if (b.cell[r][f] == (red ? 'K' : 'k')) kr = r, kf = f;
      if (b.cell[r][f] == (red ? 'k' : 'K')) er = r, ef = f;
    }
  if (kr < 0) return true;  // taken: only after a position that was already lost
  if (kf == ef && NaiveBetween(b, kr, kf, er, ef) == 0) return true;
  for (int r = 0; r < 10; ++r)
    for (int f = 0; f < 9; ++f) {
      const char c = b.cell[r][f];
      if (c && NaiveIsRed(c) != red && NaivePieceMayGo(b, r, f, kr, kf)) return true;
    }
  return false;
}

inline bool NaiveIsLegal(const NaiveBoard& b, int r1, int f1, int r2, int f2) {
  const char p = b.cell[r1][f1];
  if (!p || NaiveIsRed(p) != b.red_to_move || !NaivePieceMayGo(b, r1, f1, r2, f2)) return false;
  NaiveBoard after = b;
  after.cell[r2][f2] = p;
  after.cell[r1][f1] = 0;
  return !NaiveInCheck(after, b.red_to_move);
}

inline uint64_t NaivePerftOf(const NaiveBoard& b, int depth) {
  if (depth == 0) return 1;
  uint64_t n = 0;
  for (int r1 = 0; r1 < 10; ++r1)
    for (int f1 = 0; f1 < 9; ++f1) {
      const char p = b.cell[r1][f1];
      if (!p || NaiveIsRed(p) != b.red_to_move) continue;
      for (int r2 = 0; r2 < 10; ++r2)
        for (int f2 = 0; f2 < 9; ++f2) {
          if (!NaiveIsLegal(b, r1, f1, r2, f2)) continue;
          NaiveBoard next = b;
          next.cell[r2][f2] = p;
          next.cell[r1][f1] = 0;
          next.red_to_move = !b.red_to_move;
          n += NaivePerftOf(next, depth - 1);
        }
    }
  return n;
}

inline uint64_t NaivePerft(const Position& pos, int depth) {
  return NaivePerftOf(ToNaive(pos), depth);
}

}  // namespace qsrv
