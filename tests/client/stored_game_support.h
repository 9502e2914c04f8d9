// What the tests of following a real game share: the longest game of the stored collection as the
// server's move texts with the position it ends in, and the client's board of a position kept by
// the server's rules.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/record.h"
#include "server/rules/notation.h"
#include "server/rules/pgn.h"
#include "server/rules/position.h"

namespace stored_game_test {

inline char LetterOf(qsrv::Piece p) {
  if (!qsrv::IsPiece(p)) return '.';
  char letter = '.';
  switch (qsrv::KindOf(p)) {
    case qsrv::Kind::kRook:
      letter = 'R';
      break;
    case qsrv::Kind::kHorse:
      letter = 'N';
      break;
    case qsrv::Kind::kElephant:
      letter = 'M';
      break;
    case qsrv::Kind::kAdvisor:
      letter = 'G';
      break;
    case qsrv::Kind::kKing:
      letter = 'K';
      break;
    case qsrv::Kind::kCannon:
      letter = 'C';
      break;
    case qsrv::Kind::kPawn:
      letter = 'P';
      break;
    default:
      break;
  }
  return qsrv::SideOf(p) == qsrv::Side::kBlack ? char(letter - 'A' + 'a') : letter;
}

inline Board BoardOf(const qsrv::Position& pos) {
  Board b;
  for (int row = 0; row < 10; ++row) {
    for (int file = 0; file < 9; ++file) b.array[row][file] = LetterOf(pos.At(file, row));
  }
  return b;
}

// A game's moves as the server reports them ("H2-E2") and the position they lead to.
struct StoredMoves {
  std::vector<std::string> moves;
  Board final{};
};

// The longest game of the selection qsrv has compiled in: the most captures and returns to
// restored points. No moves when the collection cannot be read.
inline StoredMoves LongestStoredGame() {
  std::ifstream in(std::string(XJ_SOURCE_DIR) + "/server/data/liu-dahua-selection.pgn");
  std::stringstream text;
  text << in.rdbuf();
  const qsrv::PgnReport report = qsrv::ReadPgn(text.str());
  StoredMoves out;
  if (report.games.empty()) return out;
  const qsrv::StoredGame* longest = &report.games[0];
  for (const auto& g : report.games) {
    if (g.moves.size() > longest->moves.size()) longest = &g;
  }
  qsrv::Position pos = qsrv::Position::Initial();
  for (qsrv::Move m : longest->moves) {
    out.moves.push_back(qsrv::MoveText(m));
    qsrv::UndoInfo undo;
    pos.Make(m, undo);
  }
  out.final = BoardOf(pos);
  return out;
}

}  // namespace stored_game_test
