// The engine's search as the server fuzz targets link it in place of the real one: a legal move
// picked from the position's hash, at once. A real search costs milliseconds even when it is
// stopped straight away and answers when the threads say so; this one keeps a run short and
// the same every time, while the server's side of engine games (asking, waiting, taking the
// move back, game ends) runs as it does with the real engine.
#include <cstddef>
#include <tuple>

#include "server/engine/evaluate.h"
#include "server/engine/search.h"

namespace qsrv {
namespace {

// The parameter types of a function type, so that the stand-in is defined with exactly the
// parameters search.h declares (the game history's type, say) whatever they become.
template <typename>
struct Signature;
template <typename Result, typename... Args>
struct Signature<Result(Args...)> {
  template <size_t i>
  using Arg = std::tuple_element_t<i, std::tuple<Args...>>;
};
using SearchSignature = Signature<decltype(Search)>;

}  // namespace

SearchOutcome Search(SearchSignature::Arg<0> root, SearchSignature::Arg<1>, SearchSignature::Arg<2>,
                     SearchSignature::Arg<3>) {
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
