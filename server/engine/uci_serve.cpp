/*
 * Turns lines of text into searches: ServeUci splits the input into lines, UciServer::Take acts on
 * each, and a search runs on its own thread and writes its answer itself. The search gets a copy
 * of the game, so the two threads share only the output, its mutex and the failure flag. One
 * search runs at a time, because the commands that change the game or start a search first stop
 * and join the one before.
 */
#include "server/engine/uci_serve.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "server/engine/uci_engine.h"
#include "server/rules/position.h"

namespace qsrv {
namespace {

// A search as long as a day is one that only "stop" ends.
constexpr int64_t kUntilStopped = 24LL * 3600 * 1000;
// The longest command taken: a game's moves from the start fit many times over.
constexpr size_t kLongestCommand = 1 << 20;

std::optional<int64_t> Number(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Where the engine stands: the position searched next, with the game's positions before it.
struct Game {
  Position pos = Position::Initial();
  // The last entry is pos itself, as Search expects, so pos and history must change together.
  std::vector<SeenPosition> history{{Position::Initial().Hash(), false, Move{}}};
};

// "position startpos|fen FEN [moves ...]"; the game unchanged when the position is none.
void SetPosition(std::string_view words, Game& game) {
  const size_t moves_at = words.find(" moves");
  const std::string_view setup = base::Trim(words.substr(0, moves_at));
  // Built aside and moved over game only at the end, so that a FEN that does not parse leaves the
  // old game whole.
  Game next;
  if (setup.starts_with("fen ")) {
    auto pos = Position::FromFen(base::Trim(setup.substr(4)));
    if (!pos) return;
    next.pos = *pos;
    next.history = {{pos->Hash(), pos->InCheck(), Move{}}};
  } else if (setup != "startpos") {
    return;
  }
  if (moves_at != std::string_view::npos) {
    for (const std::string& text : base::Words(words.substr(moves_at + 6))) {
      const auto move = ParseUciMove(text);
      if (!move || !next.pos.IsLegal(*move)) break;
      UndoInfo undo;
      next.pos.Make(*move, undo);
      next.history.push_back({next.pos.Hash(), next.pos.InCheck(), *move});
    }
  }
  game = std::move(next);
}

class UciServer {
 public:
  UciServer(int out_fd, RepetitionRule repetition, std::string_view name)
      : out_fd_(out_fd), repetition_(repetition), name_(name) {}
  ~UciServer() { StopSearch(); }

  // False once the input says to go.
  bool Take(std::string_view line) {
    const std::string_view command = base::Trim(line);
    const std::string_view word = command.substr(0, command.find(' '));
    const std::string_view rest = base::Trim(command.substr(std::min(command.size(), word.size())));
    if (word == "uci") {
      Write("id name " + name_ +
            "\nid author the xjclient developers\n"
            "option name UCI_Variant type combo default xiangqi var xiangqi\nuciok\n");
    } else if (word == "isready") {
      Write("readyok\n");
    } else if (word == "ucinewgame") {
      StopSearch();
      game_ = Game{};
    } else if (word == "position") {
      StopSearch();
      SetPosition(rest, game_);
    } else if (word == "go") {
      // Stopped here, not left to the assignment in Go: jthread would join the old thread only
      // after the new one had started, and the two searches would overlap.
      StopSearch();
      Go(UciSearchLimits(rest, game_.pos.ToMove() == Side::kRed));
    } else if (word == "stop") {
      StopSearch();
    } else if (word == "quit") {
      return false;
    }
    return !failed_;
  }
  bool Failed() const { return failed_; }

 private:
  void Go(SearchLimits limits) {
    search_ = std::jthread([this, game = game_, limits](std::stop_token stop) {
      const SearchOutcome outcome = Search(game.pos, game.history, limits, stop);
      // Both in one write: a host's answer is one packet, not two.
      Write(UciInfoLine(outcome) + "\nbestmove " +
            (outcome.best.IsNull() ? std::string("(none)") : UciMoveText(outcome.best)) + "\n");
    });
  }

  // The stopped search still writes its bestmove before the join returns; that is the answer to
  // "stop", and it cannot land after the reply to a later command. A finished search is still
  // joinable and joins at once.
  void StopSearch() {
    if (!search_.joinable()) return;
    search_.request_stop();
    search_.join();
  }

  // The lock is held for the whole text, however many writes it takes, so that a "readyok" cannot
  // fall inside a search's answer. After an error failed_ stays set and later texts are dropped.
  void Write(const std::string& text) {
    std::lock_guard lock(out_mutex_);
    for (size_t done = 0; done < text.size() && !failed_;) {
      const ssize_t n = ::write(out_fd_, text.data() + done, text.size() - done);
      if (n > 0)
        done += static_cast<size_t>(n);
      else if (n < 0 && errno != EINTR)
        failed_ = true;
    }
  }

  int out_fd_;
  RepetitionRule repetition_;
  std::string name_;
  Game game_;
  std::mutex out_mutex_;
  std::atomic<bool> failed_ = false;
  std::jthread search_;
};

}  // namespace

// With neither clock nor movetime, as for "infinite" or a depth alone, the time stays
// kUntilStopped. A movetime is applied after the clock and so wins over it; a depth limits the
// search beside either.
SearchLimits UciSearchLimits(std::string_view go, bool red_to_move) {
  SearchLimits limits;
  limits.time_ms = kUntilStopped;
  std::optional<int64_t> movetime, depth, clock, increment, moves_to_go;
  const std::vector<std::string> words = base::Words(go);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    std::optional<int64_t>* slot = nullptr;
    if (word == "movetime") slot = &movetime;
    if (word == "depth") slot = &depth;
    if (word == (red_to_move ? "wtime" : "btime")) slot = &clock;
    if (word == (red_to_move ? "winc" : "binc")) slot = &increment;
    if (word == "movestogo") slot = &moves_to_go;
    if (slot == nullptr) continue;
    // A keyword with no number after it is passed over alone, so the next word is still read as a
    // keyword.
    if (const auto value = Number(words[i + 1])) {
      *slot = *value;
      ++i;
    }
  }
  if (clock) {
    // A share of what is left and most of the increment, never half the clock.
    const int64_t left = std::max<int64_t>(*clock, 1);
    // Red with wtime 60000 and winc 1000 gets 60000 / 20 + 750 = 3750 ms. With wtime 1000 and winc
    // 2000 the share is 50 + 1500 = 1550, held to 500, half of what is left. The lower clamp also
    // keeps a movestogo of 0 from dividing.
    const int64_t share = left / std::clamp<int64_t>(moves_to_go.value_or(20), 1, 100) +
                          std::max<int64_t>(increment.value_or(0), 0) * 3 / 4;
    limits.time_ms = std::clamp<int64_t>(share, 1, std::max<int64_t>(left / 2, 1));
  }
  if (movetime) limits.time_ms = std::clamp<int64_t>(*movetime, 1, kUntilStopped);
  if (depth) limits.max_depth = static_cast<int>(std::clamp<int64_t>(*depth, 1, 64));
  return limits;
}

std::string UciInfoLine(const SearchOutcome& outcome) {
  // Mates are scored kMateScore less the plies to them; anything nearer is a mate.
  constexpr int kMateBound = kMateScore - 200;
  std::string line = "info depth " + std::to_string(std::max(outcome.depth, 1)) + " score ";
  // Plies become moves, the reverse of MateScore in uci_engine.cpp: 29997 is three plies from mate
  // and gives (3 + 1) / 2, "mate 2"; -29998 gives 2 / 2, "mate -1".
  if (outcome.score > kMateBound)
    line += "mate " + std::to_string((kMateScore - outcome.score + 1) / 2);
  else if (outcome.score < -kMateBound)
    line += "mate -" + std::to_string((kMateScore + outcome.score) / 2);
  else
    line += "cp " + std::to_string(outcome.score);
  if (!outcome.best.IsNull()) line += " pv " + UciMoveText(outcome.best);
  return line;
}

// Only whole lines are run: bytes after the last newline wait in pending for the next read, and
// are dropped if the input ends first.
bool ServeUci(int in_fd, int out_fd, RepetitionRule repetition, std::string_view name) {
  // A host's socket as standard output: each answer goes out at once.
  const int on = 1;
  (void)::setsockopt(out_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  UciServer server(out_fd, repetition, name);
  std::string pending;
  bool skipping = false;  // the rest of a command too long to take
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      // The first newline after an overlong command ends it: its tail is thrown away and the line
      // after it is taken again.
      if (std::exchange(skipping, false)) continue;
      if (!server.Take(std::string_view(pending).substr(start, end - start)))
        return !server.Failed();
    }
    pending.erase(0, start);
    if (pending.size() > kLongestCommand) {
      pending.clear();
      skipping = true;
    }
  }
  return !server.Failed();
}

}  // namespace qsrv
