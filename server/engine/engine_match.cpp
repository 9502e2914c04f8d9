// engine_match: the built-in engine against an outside UCI engine, both searching to the same
// fixed depth (or the same time a move), over a few games judged by the server's own rules.
// Each opening (the first plies of a stored master game, no two alike, so that the games
// differ) is played twice, colours swapped.
//   engine_match [--games N] [--depth D | --movetime MS] [--engine COMMAND]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/engine/child_process.h"
#include "server/engine/search.h"
#include "server/engine/uci_engine.h"
#include "server/rules/game.h"
#include "server/rules/notation.h"
#include "server/rules/pgn.h"

namespace {

using namespace qsrv;

constexpr size_t kOpeningPlies = 4;
constexpr size_t kMostPlies = 300;  // a game this long is scored a draw
// Ten minutes a move when searching by depth, given to both engines, so that the depth and not the
// time normally ends the search.
constexpr int64_t kOutsideWaitMs = 600'000;

struct MatchOptions {
  int games = 8;
  int depth = 3;
  // When set, it wins over the depth wherever the two stand on the command line.
  int64_t movetime_ms = 0;  // 0: by depth
  std::vector<std::string> engine{"fairy-stockfish"};
};

// Each option takes a value, so arguments are read in pairs and a lone last one is refused. A
// value that is no number or out of range ends in the last else, like an unknown option.
bool ParseArgs(int argc, char** argv, MatchOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // An empty value also stops at its terminator, but gives 0 and fails n >= 1; one too large for
    // a long becomes LONG_MAX and fails the upper bounds.
    const bool number = *end == '\0' && n >= 1;
    if (arg == "--games" && number && n <= 1000) {
      options.games = static_cast<int>(n);
    } else if (arg == "--depth" && number && n <= 20) {
      options.depth = static_cast<int>(n);
    } else if (arg == "--movetime" && number && n <= 60'000) {
      options.movetime_ms = n;
    } else if (arg == "--engine") {
      options.engine = SplitCommand(value);
      if (options.engine.empty()) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The built-in engine's score for one game: 1, 0.5 or 0; nullopt when the outside engine
// failed.
std::optional<double> PlayGame(const MatchOptions& options, const std::vector<Move>& opening,
                               Side builtin_side, std::string& text) {
  std::string failure;
  // Each game gets an engine process of its own, so nothing it learned in one game carries over to
  // the next.
  auto outside = UciEngine::Start(options.engine, {}, {}, failure);
  if (!outside) {
    text = "the engine " + failure;
    return std::nullopt;
  }
  Game game(kMaxClockMs, 0, 0);
  game.SetRules(kDefaultRules);
  for (Move m : opening) game.Play(m, 0);
  const bool by_time = options.movetime_ms > 0;
  // By time, the depth of 64 is only a ceiling; by depth, the long wait takes the place of the
  // move time. The outside engine's limits are built in the same way.
  const SearchLimits builtin_limits =
      by_time ? SearchLimits{options.movetime_ms, 64} : SearchLimits{kOutsideWaitMs, options.depth};
  const UciGo outside_go =
      by_time ? UciGo{options.movetime_ms, 0} : UciGo{kOutsideWaitMs, options.depth};
  while (!game.Over() && game.Moves().size() < kMostPlies) {
    Move move;
    if (game.ToMove() == builtin_side) {
      move = Search(game.Pos(), game.History(), builtin_limits).best;
    } else {
      const UciAnswer answer = outside->BestMove(game.Pos(), game.Moves(), outside_go, {});
      if (!answer.move) {
        text = "the engine " + answer.failure;
        return std::nullopt;
      }
      move = *answer.move;
    }
    game.Play(move, 0);
  }
  // A game stopped at kMostPlies has no result of its own and is scored as a draw. The reason
  // given here is not printed, as the text below says what happened instead.
  const GameResult result =
      game.Result().value_or(GameResult{Winner::kDraw, EndReason::kAgreement});
  text = game.Over() ? ResultText(result) : "Both draw: " + std::to_string(kMostPlies) + " plies.";
  text += " (" + std::to_string(game.Moves().size()) + " plies)";
  if (result.winner == Winner::kDraw) return 0.5;
  // True when the winner's colour is the built-in engine's: if it has black and black wins, both
  // comparisons are false, so they are equal and it scores 1.
  return (result.winner == Winner::kRed) == (builtin_side == Side::kRed) ? 1.0 : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  MatchOptions options;
  if (!ParseArgs(argc, argv, options)) {
    std::fprintf(
        stderr, "Usage: engine_match [--games N] [--depth D | --movetime MS] [--engine COMMAND]\n");
    return 2;
  }
  std::vector<std::vector<Move>> openings;
  for (const StoredGame& game : ReadPgn(BuiltInGames()).games) {
    if (game.moves.size() < kOpeningPlies) continue;
    std::vector<Move> opening(game.moves.begin(), game.moves.begin() + kOpeningPlies);
    if (std::find(openings.begin(), openings.end(), opening) == openings.end())
      openings.push_back(std::move(opening));
  }
  // With no stored game long enough, one empty opening means play from the starting position, and
  // keeps the modulo below from dividing by zero.
  if (openings.empty()) openings.emplace_back();
  const std::string name = options.engine[0].substr(options.engine[0].rfind('/') + 1);
  double builtin = 0;
  int played = 0;
  for (int i = 0; i < options.games; ++i) {
    // Games 0 and 1 share the first opening, 2 and 3 the second, and the list starts over when it
    // runs out. An odd number of games leaves the last opening played from one side only.
    const std::vector<Move>& opening = openings[static_cast<size_t>(i / 2) % openings.size()];
    const Side builtin_side = i % 2 == 0 ? Side::kRed : Side::kBlack;
    std::string text;
    const auto score = PlayGame(options, opening, builtin_side, text);
    std::string opening_text;
    for (Move m : opening) opening_text += " " + MoveText(m);
    std::printf("game %d, built-in %s, opening%s: %s\n", i + 1,
                builtin_side == Side::kRed ? "red" : "black", opening_text.c_str(), text.c_str());
    // Output to a pipe or file is buffered, so without this a long match would show its games
    // late.
    std::fflush(stdout);
    // A failed game ends the match without a total; its line, with the reason, is already printed.
    if (!score) return 1;
    builtin += *score;
    ++played;
  }
  const std::string limit = options.movetime_ms ? std::to_string(options.movetime_ms) + " ms a move"
                                                : "depth " + std::to_string(options.depth);
  // Each game shares out one point, so the other engine has the rest: 5.5 of 8 leaves it 2.5.
  std::printf("built-in %.1f - %s %.1f over %d games, both at %s\n", builtin, name.c_str(),
              played - builtin, played, limit.c_str());
  return 0;
}
