/*
 * Converts between typed move text and Move values, checking shape and board range but not
 * legality.
 */
#include "server/rules/notation.h"

namespace qsrv {
namespace {

std::optional<Square> ParseSquare(char file, char row) {
  // Setting bit 0x20 accepts either case: 'H' and 'h' both give file 7.
  const int f = (file | 0x20) - 'a';
  const int r = row - '0';
  if (f < 0 || f >= kFiles || r < 0 || r >= kRows) return std::nullopt;
  return MakeSquare(f, r);
}

}  // namespace

std::optional<Move> ParseMoveText(std::string_view text) {
  size_t to_at = 2;
  // Five characters need a separator in the middle, which moves the second square to index 3.
  if (text.size() == 5) {
    if (text[2] != '-' && text[2] != 'x' && text[2] != 'X') return std::nullopt;
    to_at = 3;
  } else if (text.size() != 4) {
    return std::nullopt;
  }
  const auto from = ParseSquare(text[0], text[1]);
  const auto to = ParseSquare(text[to_at], text[to_at + 1]);
  if (!from || !to) return std::nullopt;
  return Move{*from, *to};
}

std::string MoveText(Move m) {
  return SquareText(m.from) + "-" + SquareText(m.to);
}

}  // namespace qsrv
