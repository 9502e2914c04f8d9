#include "server/engine/search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "server/engine/evaluate.h"

namespace qsrv {
namespace {

constexpr int kInfinity = kMateScore + 1;
constexpr int kMaxPly = 96;
constexpr int kTableBits = 16;
// A repetition lost by perpetual check or chase: below any mate, so that mates are still told
// apart, and above any count of material.
constexpr int kPerpetualScore = kMateScore / 2;

enum class Bound : uint8_t { kExact, kLower, kUpper };

struct TableEntry {
  uint64_t key = 0;
  Move best;
  int16_t score = 0;
  int8_t depth = -1;
  Bound bound = Bound::kExact;
};

class Searcher {
 public:
  Searcher(const Position& root, const std::vector<SeenPosition>& history, SearchLimits limits,
           std::stop_token stop)
      : pos_(root),
        path_(history),
        limits_(limits),
        stop_(stop),
        start_(std::chrono::steady_clock::now()),
        table_(std::make_unique<std::array<TableEntry, 1 << kTableBits>>()) {
    if (path_.empty() || path_.back().hash != pos_.Hash())
      path_.push_back({pos_.Hash(), pos_.InCheck(), Move{}});
  }

  SearchOutcome Run() {
    SearchOutcome outcome;
    MoveList legal;
    pos_.LegalMoves(legal);
    if (legal.Size() == 0) {
      outcome.score = -kMateScore;
      return outcome;
    }
    outcome.best = legal[0];
    for (int depth = 1; depth <= limits_.max_depth; ++depth) {
      Move best;
      const int score = Root(legal, depth, best);
      if (stopped_) break;
      outcome = {best, score, depth};
      // Bring the best move to the front so the next iteration searches it first.
      std::iter_swap(std::find(&legal[0], &legal[0] + legal.Size(), best), &legal[0]);
      if (std::abs(score) > kMateScore - kMaxPly) break;
      if (ElapsedMs() * 5 > limits_.time_ms * 2) break;
    }
    return outcome;
  }

  int Quiesce(int alpha, int beta, int ply) {
    if (TimeUp()) return 0;
    const int stand = Evaluate(pos_);
    if (ply >= kMaxPly || stand >= beta) return stand;
    alpha = std::max(alpha, stand);
    MoveList moves;
    pos_.PseudoMoves(moves, true);
    Order(moves, Move{}, ply);
    const Side mover = pos_.ToMove();
    for (Move m : moves) {
      UndoInfo undo;
      pos_.Make(m, undo);
      if (pos_.InCheck(mover)) {
        pos_.Unmake(m, undo);
        continue;
      }
      const int score = -Quiesce(-beta, -alpha, ply + 1);
      pos_.Unmake(m, undo);
      if (score >= beta) return score;
      alpha = std::max(alpha, score);
    }
    return alpha;
  }

 private:
  int64_t ElapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

  bool TimeUp() {
    if (stopped_) return true;
    if ((++nodes_ & 1023) == 0 && (stop_.stop_requested() || ElapsedMs() >= limits_.time_ms))
      stopped_ = true;
    return stopped_;
  }

  // The score of the position when it stood before on the path: a draw, or a loss for the
  // side whose moves all the way round the repetition rule forbids (perpetual check or
  // chase); none when it is new. One time round is judged as the game judges two: a move that
  // would lose the game by the rule is never taken for a draw.
  std::optional<int> RepetitionScore(int ply) const {
    const uint64_t key = path_.back().hash;
    for (size_t i = path_.size() - 1; i-- > 0;) {
      if (path_[i].hash != key) continue;
      const RepetitionVerdict verdict =
          JudgeRepetition(pos_, std::span(path_).subspan(i), limits_.repetition);
      if (!verdict.loser) return 0;
      return *verdict.loser == pos_.ToMove() ? -kPerpetualScore + ply : kPerpetualScore - ply;
    }
    return std::nullopt;
  }

  int Root(const MoveList& legal, int depth, Move& best) {
    int alpha = -kInfinity;
    const int beta = kInfinity;
    for (int i = 0; i < legal.Size(); ++i) {
      const int score = Child(legal[i], depth, alpha, beta, 0, i == 0);
      if (stopped_) return alpha;
      if (score > alpha) {
        alpha = score;
        best = legal[i];
      }
    }
    return alpha;
  }

  // Makes m and searches the reply; the first move gets a full window, the rest a null
  // window first (principal variation search).
  int Child(Move m, int depth, int alpha, int beta, int ply, bool first) {
    UndoInfo undo;
    pos_.Make(m, undo);
    path_.push_back({pos_.Hash(), false, m});  // whether it checks, Node finds out
    int score;
    if (first) {
      score = -Node(depth - 1, -beta, -alpha, ply + 1);
    } else {
      score = -Node(depth - 1, -alpha - 1, -alpha, ply + 1);
      if (score > alpha && score < beta) score = -Node(depth - 1, -beta, -alpha, ply + 1);
    }
    path_.pop_back();
    pos_.Unmake(m, undo);
    return score;
  }

  int Node(int depth, int alpha, int beta, int ply) {
    const bool in_check = pos_.InCheck();
    path_.back().in_check = in_check;
    if (const auto repeated = RepetitionScore(ply)) return *repeated;
    if (in_check) ++depth;
    if (depth <= 0 || ply >= kMaxPly) return Quiesce(alpha, beta, ply);
    if (TimeUp()) return 0;

    TableEntry& entry = (*table_)[pos_.Hash() & ((1 << kTableBits) - 1)];
    Move table_move;
    if (entry.key == pos_.Hash()) {
      table_move = entry.best;
      if (entry.depth >= depth) {
        const int table_score = entry.score;
        if (entry.bound == Bound::kExact || (entry.bound == Bound::kLower && table_score >= beta) ||
            (entry.bound == Bound::kUpper && table_score <= alpha))
          return table_score;
      }
    }

    MoveList moves;
    pos_.PseudoMoves(moves);
    Order(moves, table_move, ply);
    const Side mover = pos_.ToMove();
    const int alpha_in = alpha;
    int best_score = -kInfinity;
    Move best;
    int legal = 0;
    for (Move m : moves) {
      UndoInfo undo;
      pos_.Make(m, undo);
      const bool illegal = pos_.InCheck(mover);
      pos_.Unmake(m, undo);
      if (illegal) continue;
      const int score = Child(m, depth, alpha, beta, ply, legal == 0);
      ++legal;
      if (stopped_) return 0;
      if (score > best_score) {
        best_score = score;
        best = m;
      }
      if (score > alpha) alpha = score;
      if (alpha >= beta) {
        if (pos_.At(m.to) == kEmpty) {
          if (!(killers_[ply][0] == m)) {
            killers_[ply][1] = killers_[ply][0];
            killers_[ply][0] = m;
          }
          history_[m.from][m.to] += depth * depth;
        }
        break;
      }
    }
    // No legal move loses in xiangqi, checkmate and stalemate alike.
    if (legal == 0) return -kMateScore + ply;

    entry.key = pos_.Hash();
    entry.best = best;
    entry.score = static_cast<int16_t>(best_score);
    entry.depth = static_cast<int8_t>(depth);
    entry.bound = best_score >= beta      ? Bound::kLower
                  : best_score > alpha_in ? Bound::kExact
                                          : Bound::kUpper;
    return best_score;
  }

  // Table move first, then captures by victim value less attacker value, then killers, then
  // quiet moves by history.
  void Order(MoveList& moves, Move table_move, int ply) {
    std::array<int, MoveList::kCapacity> keys{};
    for (int i = 0; i < moves.Size(); ++i) {
      const Move m = moves[i];
      const Piece victim = pos_.At(m.to);
      int key;
      if (m == table_move && !table_move.IsNull()) {
        key = 1 << 30;
      } else if (victim != kEmpty) {
        key = (1 << 28) + kPieceValue[static_cast<int>(KindOf(victim))] * 16 -
              kPieceValue[static_cast<int>(KindOf(pos_.At(m.from)))] / 16 +
              (KindOf(victim) == Kind::kKing ? 1 << 20 : 0);
      } else if (ply < kMaxPly && (killers_[ply][0] == m || killers_[ply][1] == m)) {
        key = 1 << 27;
      } else {
        key = std::min(history_[m.from][m.to], (1 << 26) - 1);
      }
      keys[i] = key;
    }
    // Insertion sort: the lists are short.
    for (int i = 1; i < moves.Size(); ++i) {
      const Move m = moves[i];
      const int key = keys[i];
      int j = i - 1;
      for (; j >= 0 && keys[j] < key; --j) {
        moves[j + 1] = moves[j];
        keys[j + 1] = keys[j];
      }
      moves[j + 1] = m;
      keys[j + 1] = key;
    }
  }

  Position pos_;
  std::vector<SeenPosition> path_;
  SearchLimits limits_;
  std::stop_token stop_;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<std::array<TableEntry, 1 << kTableBits>> table_;
  std::array<std::array<Move, 2>, kMaxPly + 1> killers_{};
  std::array<std::array<int, kCells>, kCells> history_{};
  uint64_t nodes_ = 0;
  bool stopped_ = false;
};

}  // namespace

SearchOutcome Search(const Position& root, const std::vector<SeenPosition>& history,
                     SearchLimits limits, std::stop_token stop) {
  auto searcher = std::make_unique<Searcher>(root, history, limits, stop);
  return searcher->Run();
}

int QuiescentScore(const Position& pos) {
  auto searcher = std::make_unique<Searcher>(pos, std::vector<SeenPosition>{},
                                             SearchLimits{1000, 1}, std::stop_token{});
  return searcher->Quiesce(-kInfinity, kInfinity, 0);
}

}  // namespace qsrv
