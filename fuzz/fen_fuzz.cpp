// libFuzzer target: any bytes as qsrv's --fen, then what --perft does with the position. A position
// read must be written back as a FEN that reads as the same position; counting two plies of move
// paths must leave it as it was, and its legal moves must be the paths of one ply.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/rules/perft.h"
#include "server/rules/position.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view fen(reinterpret_cast<const char*>(data), size);
  auto pos = qsrv::Position::FromFen(fen);
  if (!pos) return 0;
  const auto again = qsrv::Position::FromFen(pos->Fen());
  if (!again || again->Fen() != pos->Fen() || again->Hash() != pos->Hash()) std::abort();
  const uint64_t hash = pos->Hash();
  qsrv::Perft(*pos, 2);
  qsrv::MoveList legal;
  pos->LegalMoves(legal);
  if (static_cast<uint64_t>(legal.Size()) != qsrv::Perft(*pos, 1)) std::abort();
  if (pos->Hash() != hash || pos->Fen() != again->Fen()) std::abort();
  return 0;
}
