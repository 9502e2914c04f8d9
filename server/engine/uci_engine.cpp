#include "server/engine/uci_engine.h"

#include <algorithm>
#include <charconv>

#include "base/text.h"
#include "server/engine/child_process.h"
#include "server/engine/search.h"
#include "server/rules/notation.h"

namespace qsrv {
namespace {

using Clock = LineLink::Clock;

std::optional<Square> ParseUciSquare(std::string_view text) {
  if (text.size() < 2 || text.size() > 3 || text[0] < 'a' || text[0] >= 'a' + kFiles)
    return std::nullopt;
  int rank = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    rank = rank * 10 + (c - '0');
  }
  if (rank < 1 || rank > kRows || text[1] == '0') return std::nullopt;
  return MakeSquare(text[0] - 'a', rank - 1);
}

// The name an engine gives itself, as users are shown it: printable characters only, and not
// so long that a notice with it runs over lines.
std::string ShownName(std::string_view name) {
  constexpr size_t kLongestName = 40;
  std::string shown;
  for (char c : base::Trim(name))
    if (c >= 0x20 && c < 0x7f && shown.size() < kLongestName) shown += c;
  return std::string(base::Trim(shown));
}

// The first word of a line.
std::string_view FirstWord(std::string_view line) {
  return line.substr(0, line.find(' '));
}

// No search reports a mate this many moves away; a line that does is taken for junk.
constexpr int kLongestMate = 200;
// Scores in hundredths of a pawn are held short of the mates, which are scored past them.
constexpr int kLargestCp = 20'000;

std::optional<int> Number(std::string_view word) {
  int n = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return n;
}

// A mate in `moves` for the side to move (mated when negative, mated now at 0) as the search
// scores it: from kMateScore, less a ply for each move of the mating line.
int MateScore(int moves) {
  if (moves > 0) return kMateScore - (2 * moves - 1);
  return -kMateScore - 2 * moves;
}

}  // namespace

std::optional<UciInfo> ParseUciInfo(std::string_view line) {
  // Words are apart by any run of blanks, tabs among them.
  std::string spaced(line);
  std::replace(spaced.begin(), spaced.end(), '\t', ' ');
  const std::vector<std::string> words = base::Words(spaced);
  if (words.empty() || words[0] != "info") return std::nullopt;
  UciInfo info;
  bool scored = false;
  auto next = [&](size_t& i) -> std::optional<std::string_view> {
    if (i + 1 >= words.size()) return std::nullopt;
    return words[++i];
  };
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "string") break;  // the rest is text for people
    if (word == "depth" || word == "multipv") {
      const auto word_n = next(i);
      const auto n = word_n ? Number(*word_n) : std::nullopt;
      if (!n || *n < 0) return std::nullopt;
      if (word == "depth") info.depth = *n;
      if (word == "multipv" && *n != 1) return std::nullopt;
    } else if (word == "score") {
      const auto kind = next(i);
      const auto word_n = next(i);
      const auto n = word_n ? Number(*word_n) : std::nullopt;
      if (!kind || !n) return std::nullopt;
      if (*kind == "cp") {
        info.score = std::clamp(*n, -kLargestCp, kLargestCp);
      } else if (*kind == "mate" && *n >= -kLongestMate && *n <= kLongestMate) {
        info.score = MateScore(*n);
      } else {
        return std::nullopt;
      }
      scored = true;
    } else if (word == "lowerbound" || word == "upperbound") {
      info.bound = true;
    } else if (word == "pv") {
      info.pv.clear();
      for (; i + 1 < words.size(); ++i) {
        const auto move = ParseUciMove(words[i + 1]);
        if (!move) break;
        info.pv.push_back(*move);
      }
    }
  }
  if (!scored) return std::nullopt;
  return info;
}

void TakeUciInfo(std::optional<UciInfo>& kept, UciInfo info) {
  if (kept) {
    if (info.bound && !kept->bound) return;
    if (info.depth < 0) info.depth = kept->depth;
    if (info.bound == kept->bound && info.depth < kept->depth) return;
  }
  kept = std::move(info);
}

std::string UciMoveText(Move m) {
  std::string out;
  for (Square sq : {m.from, m.to}) {
    out += static_cast<char>('a' + FileOf(sq));
    out += std::to_string(RowOf(sq) + 1);
  }
  return out;
}

std::optional<Move> ParseUciMove(std::string_view text) {
  // The from square is two or three characters: its file letter is followed by digits.
  for (size_t split = 2; split <= 3 && split < text.size(); ++split) {
    if (text[split] < 'a' || text[split] > 'z') continue;
    const auto from = ParseUciSquare(text.substr(0, split));
    const auto to = ParseUciSquare(text.substr(split));
    if (from && to && *from != *to) return Move{*from, *to};
  }
  return std::nullopt;
}

std::unique_ptr<UciEngine> UciEngine::Start(const std::vector<std::string>& command,
                                            UciTimeouts timeouts, std::stop_token stop,
                                            std::string& failure) {
  auto process = ChildProcess::Spawn(command, failure);
  if (!process) {
    failure = "could not be started (" + failure + ")";
    return nullptr;
  }
  return Start(std::move(process), timeouts, stop, failure);
}

std::unique_ptr<UciEngine> UciEngine::Start(std::unique_ptr<LineLink> link, UciTimeouts timeouts,
                                            std::stop_token stop, std::string& failure) {
  std::unique_ptr<UciEngine> engine(new UciEngine(std::move(link), timeouts));
  const auto deadline_ms = timeouts.start_ms;
  const auto started = Clock::now();
  auto left_ms = [&] {
    return deadline_ms -
           std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  };
  std::string line;
  if (!engine->process_->WriteLine("uci")) {
    failure = "ended";
    return nullptr;
  }
  bool plays_xiangqi = false;
  bool has_threads = false;
  for (;;) {
    if (const auto why = engine->Await("", left_ms(), stop, line)) {
      failure = *why;
      return nullptr;
    }
    if (line == "uciok") break;
    if (line.starts_with("option name UCI_Variant ") && line.find(" var xiangqi") != line.npos)
      plays_xiangqi = true;
    if (line.starts_with("option name Threads ")) has_threads = true;
    if (line.starts_with("id name ")) engine->name_ = ShownName(line.substr(8));
  }
  if (!plays_xiangqi) {
    failure = "does not offer xiangqi (no UCI_Variant xiangqi)";
    return nullptr;
  }
  // One thread: each search has one place in the server's pool, the engine's too.
  const bool set_up =
      engine->process_->WriteLine("setoption name UCI_Variant value xiangqi") &&
      (!has_threads || engine->process_->WriteLine("setoption name Threads value 1")) &&
      engine->process_->WriteLine("isready");
  if (!set_up) {
    failure = "ended";
    return nullptr;
  }
  if (const auto why = engine->Await("readyok", left_ms(), stop, line)) {
    failure = *why;
    return nullptr;
  }
  return engine;
}

UciEngine::~UciEngine() {
  (void)process_->WriteLine("quit");
}

std::optional<std::string> UciEngine::Await(std::string_view word, int64_t within_ms,
                                            std::stop_token stop, std::string& line) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(within_ms, 0));
  for (;;) {
    switch (process_->ReadLine(line, deadline, stop)) {
      case LineLink::ReadStatus::kLine:
        if (word.empty() || FirstWord(line) == word) return std::nullopt;
        continue;
      case LineLink::ReadStatus::kTimeout:
        return "stopped answering";
      case LineLink::ReadStatus::kClosed:
        return "ended";
      case LineLink::ReadStatus::kStopped:
        return "was stopped";
    }
  }
}

std::string UciPositionCommand(const Position& pos, const std::vector<Move>& moves) {
  // The moves are sent only when they are what led here, each checked on the way.
  Position replay = Position::Initial();
  std::string played;
  for (Move m : moves) {
    if (!replay.IsLegal(m)) break;
    UndoInfo undo;
    replay.Make(m, undo);
    played += ' ' + UciMoveText(m);
  }
  if (replay.Hash() == pos.Hash() && replay.Fen() == pos.Fen())
    return "position startpos" + (played.empty() ? "" : " moves" + played);
  // No castling, no en passant, no count of moves towards a draw; the move number unknown.
  return "position fen " + pos.Fen() + " - - 0 1";
}

UciAnswer UciEngine::BestMove(const Position& pos, const std::vector<Move>& moves, UciGo go,
                              std::stop_token stop) {
  UciAnswer answer;
  if (!process_->WriteLine(UciPositionCommand(pos, moves)) ||
      !process_->WriteLine((go.depth > 0 ? "go depth " + std::to_string(go.depth) + " " : "go ") +
                           "movetime " + std::to_string(std::max<int64_t>(go.movetime_ms, 1)))) {
    answer.failure = "ended";
    return answer;
  }
  std::string line;
  std::optional<UciInfo> info;
  const int64_t grace_ms = go.grace_ms >= 0 ? go.grace_ms : timeouts_.grace_ms;
  auto why = AwaitBestMove(go.movetime_ms + grace_ms, stop, line, info);
  if (why && stop.stop_requested()) {
    // The search is not wanted any more; the engine is kept only if it stops when told.
    answer.cancelled = true;
    if (!process_->WriteLine("stop")) {
      answer.failure = "ended";
      return answer;
    }
    why = Await("bestmove", grace_ms, {}, line);
    if (why) answer.failure = *why;
    return answer;
  }
  if (why) {
    answer.failure = *why;
    return answer;
  }
  const std::string_view rest = std::string_view(line).substr(std::min(line.size(), size_t{9}));
  const std::string_view text = FirstWord(rest);
  const auto move = ParseUciMove(text);
  if (!move) {
    answer.failure = "answered \"" + std::string(text.substr(0, 20)) + "\", not a move";
  } else if (!Position(pos).IsLegal(*move)) {
    answer.failure =
        "answered with an illegal move, " + std::string(text) + " (" + MoveText(*move) + ")";
  } else {
    answer.move = move;
    if (info) {
      answer.score = info->score;
      Position line_pos = pos;
      for (Move m : info->pv) {
        if (!line_pos.IsLegal(m)) break;
        UndoInfo undo;
        line_pos.Make(m, undo);
        answer.pv.push_back(m);
      }
    }
  }
  return answer;
}

std::optional<std::string> UciEngine::AwaitBestMove(int64_t within_ms, std::stop_token stop,
                                                    std::string& line,
                                                    std::optional<UciInfo>& info) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(within_ms, 0));
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (auto why = Await("", left, stop, line)) return why;
    if (FirstWord(line) == "bestmove") return std::nullopt;
    if (auto parsed = ParseUciInfo(line)) TakeUciInfo(info, std::move(*parsed));
  }
}

}  // namespace qsrv
