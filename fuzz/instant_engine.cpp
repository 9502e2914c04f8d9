// The engine's search as the server fuzz targets link it in place of the real one: a legal move
// picked from the position's hash, at once. A real search costs milliseconds even when it is
// stopped straight away and answers when the threads say so; this one keeps a run short and
// the same every time, while the server's side of engine games (asking, waiting, taking the
// move back, game ends) runs as it does with the real engine.
#include "server/evaluate.h"
#include "server/search.h"

namespace qsrv {

SearchOutcome Search(const Position& root, const std::vector<uint64_t>&, SearchLimits,
                     std::stop_token) {
  Position pos = root;
  MoveList legal;
  pos.LegalMoves(legal);
  SearchOutcome outcome;
  if (legal.Size() == 0) return outcome;
  outcome.best = legal[static_cast<int>(pos.Hash() % static_cast<uint64_t>(legal.Size()))];
  outcome.depth = 1;
  return outcome;
}

int QuiescentScore(const Position& pos) {
  return Evaluate(pos);
}

}  // namespace qsrv
