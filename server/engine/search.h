// The engine's search: iterative deepening alpha-beta (principal variation search with a
// transposition table, killer and history move ordering, check extension) and a quiescence
// search of captures at the leaves. It stops on time or when asked to.
#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "server/rules/position.h"
#include "server/rules/repetition.h"

namespace qsrv {

constexpr int kMateScore = 30000;

// When a search stops at the latest: after this long, or at this depth; and how the game it
// searches for judges repetitions.
struct SearchLimits {
  int64_t time_ms = 1000;
  int max_depth = 64;
  RepetitionRule repetition = RepetitionRule::kAsian;
};

// What a search found: the move to play, its score for the side to move, and how deep it
// looked.
struct SearchOutcome {
  Move best;  // null only when the side to move has no legal move
  int score = 0;
  int depth = 0;
};

// history: the game's positions so far (the root's last), so that the search judges
// repetitions as the game does: draws, but lost by a side that checks or chases throughout.
SearchOutcome Search(const Position& root, const std::vector<SeenPosition>& history,
                     SearchLimits limits, std::stop_token stop = {});

// The score after captures settle, for judging a position at once (a draw offer).
int QuiescentScore(const Position& pos);

}  // namespace qsrv
