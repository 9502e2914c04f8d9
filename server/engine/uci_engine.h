// An outside engine that plays xiangqi over UCI (Fairy-Stockfish with UCI_Variant xiangqi), a
// program run beside the server or one reached on an engine host: set up once over its link,
// then asked for a move in one position after another. Its squares
// are files a-i and ranks 1-10 from red's side ("h3e3" is the server's H2-E2). It is told a
// game from the initial position as "startpos" and its moves, any other position as a whole
// six-field FEN, and only the options it announced are set, so that an engine that reads
// strictly answers too. Every way it can let the server down (it does not start, it ends, it
// stalls, it answers nonsense or an illegal move) comes back as a reason to show, never as a
// wrong move. What it says of its search on the way ("info" lines) gives its score and its
// line; info lines it gets wrong are passed over.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "server/engine/line_link.h"
#include "server/rules/position.h"

namespace qsrv {

// How long an engine may take beyond what it was asked for before it counts as stalled.
struct UciTimeouts {
  int64_t start_ms = 3000;  // from starting it to its "readyok"
  int64_t grace_ms = 2000;  // beyond the move time, for its "bestmove"
};

// What the engine answered: a legal move, or why there is none. cancelled: the caller asked
// it to stop, and the engine is still fit to use. With the move, what its info lines said:
// its score for the side to move, on the built-in engine's scale (hundredths of a pawn, a
// mate as the search scores it), none when it gave none; and the line it expects, as far as
// its moves are legal one after another.
struct UciAnswer {
  std::optional<Move> move;
  std::string failure;
  bool cancelled = false;
  std::optional<int> score;
  std::vector<Move> pv;
};

// What one info line says of the search when it gives a score for the best line.
struct UciInfo {
  int score = 0;       // for the side to move, as UciAnswer's
  bool bound = false;  // a lowerbound or upperbound: the depth is not searched through
  int depth = -1;      // -1: not given
  std::vector<Move> pv;
};

// The info line's score and line; nullopt for a line with no score, one of a line other than
// the best (multipv 2 and on), and one that breaks the form (a word missing or no number).
std::optional<UciInfo> ParseUciInfo(std::string_view line);
// The search's score so far, `kept`, after one more info line: the last line of the deepest
// depth searched through wins, and a bound stands only until an exact score comes.
void TakeUciInfo(std::optional<UciInfo>& kept, UciInfo info);

// How long the engine thinks: for movetime_ms, or to a depth (and at most movetime_ms); and how
// long beyond that it may take before it counts as stalled (-1: the engine's grace).
struct UciGo {
  int64_t movetime_ms = 1000;
  int depth = 0;  // 0: by time alone
  int64_t grace_ms = -1;
};

class UciEngine {
 public:
  // Runs the command (its words: program and arguments) and sets it up for xiangqi; null,
  // with the reason in failure, when it cannot be brought to that.
  static std::unique_ptr<UciEngine> Start(const std::vector<std::string>& command,
                                          UciTimeouts timeouts, std::stop_token stop,
                                          std::string& failure);
  // The same over a link made otherwise (a connection to an engine host).
  static std::unique_ptr<UciEngine> Start(std::unique_ptr<LineLink> link, UciTimeouts timeouts,
                                          std::stop_token stop, std::string& failure);
  ~UciEngine();
  UciEngine(const UciEngine&) = delete;
  UciEngine& operator=(const UciEngine&) = delete;

  // The engine's move in pos. moves: the game's moves from the initial position, so that it
  // knows which positions have been seen; when they do not lead to pos, pos alone is sent.
  UciAnswer BestMove(const Position& pos, const std::vector<Move>& moves, UciGo go,
                     std::stop_token stop);
  // What the engine calls itself ("id name"), empty when it did not say.
  const std::string& Name() const { return name_; }

 private:
  UciEngine(std::unique_ptr<LineLink> process, UciTimeouts timeouts)
      : process_(std::move(process)), timeouts_(timeouts) {}
  // Reads lines until one starts with the word; the reason it did not come otherwise.
  std::optional<std::string> Await(std::string_view word, int64_t within_ms, std::stop_token stop,
                                   std::string& line);
  // Await for "bestmove", taking the info lines that come before it.
  std::optional<std::string> AwaitBestMove(int64_t within_ms, std::stop_token stop,
                                           std::string& line, std::optional<UciInfo>& info);

  std::unique_ptr<LineLink> process_;
  UciTimeouts timeouts_;
  std::string name_;
};

// The "position" command for pos, reached by the moves from the initial position when they
// lead there: "position startpos moves ...", else "position fen" and pos in six fields.
std::string UciPositionCommand(const Position& pos, const std::vector<Move>& moves);

// "h3e3" for H2-E2.
std::string UciMoveText(Move m);
// Reads "h3e3" or "b10c8"; nullopt for anything else.
std::optional<Move> ParseUciMove(std::string_view text);

}  // namespace qsrv
