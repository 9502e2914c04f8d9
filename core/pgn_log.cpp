/*
 * Collects the moves of one followed game in memory and appends them to a file as a single record
 * when the game ends. Started opens a game, Moved and Replayed pass their text to Apply, and
 * Ended, or Started with another number, leads through Write and PgnRecord to AppendWhole. The
 * first write failure is held in the log, where TakeFailure hands it out once and EverFailed goes
 * on reporting it. The program's log lives in a function-local static, so leaving through exit()
 * finishes it as StopPgnLog does.
 */
#include "core/pgn_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "core/record.h"
#include "platform/program/output_file.h"
#include "platform/program/program.h"

namespace core {

namespace {

constexpr size_t kMoveLineColumns = 80;

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

// A tag's value between its quotes, with the two characters that would end it escaped.
std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    // The value a"b comes out as "a\"b".
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Skips leading blanks, so " Red wins" gives "Red"; a text that is empty or all blanks gives an
// empty view. The view points into `text` and must not outlive it.
std::string_view FirstWord(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  size_t end = 0;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(0, end);
}

bool IsUndo(const char* node) {
  return std::strcmp(node, "undo") == 0;
}

struct File {
  explicit File(int f) : fd(f) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd >= 0) ::close(fd);
  }
  const int fd;
};

// Writes all of `text` at the end of the file; on any failure the file is cut back to where it
// was, so that it never holds half a record. Returns the reason, or nothing.
std::optional<std::string> AppendWhole(const std::string& path, std::string_view text) {
  auto failed = [&path](const std::string& why) {
    return "cannot save the game in " + path + ": " + why;
  };
  std::string why;
  const base::UniqueFd file = platform::OpenOutputFile(path, platform::OutputMode::kAppend, why);
  if (!file.Valid()) return failed(why);
  const int fd = file.Get();
  struct stat before {};
  // The size before the first byte goes out is the point ftruncate cuts back to, so nothing is
  // written unless it is known.
  if (::fstat(fd, &before) != 0) return failed(std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    // One write may take only part of the text; `done` makes the next one go on from there.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal came before anything was written, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reason is copied before ftruncate runs, since that call can change errno.
      const std::string why = n < 0 ? std::strerror(errno) : "nothing written";
      (void)::ftruncate(fd, before.st_size);
      return failed(why);
    }
    done += size_t(n);
  }
  // Flushed to the disk: a record reported saved is there after a crash of the machine too.
  if (::fdatasync(fd) != 0 && errno != EINVAL) return failed(std::strerror(errno));
  return std::nullopt;
}

}  // namespace

std::string_view PgnResult(std::string_view result_text) {
  const std::string_view word = FirstWord(result_text);
  if (word == "Red") return "1-0";
  if (word == "Black") return "0-1";
  if (word == "Both") return "1/2-1/2";
  return "*";
}

std::optional<std::string> IccsMove(const char* move_text) {
  if (!MoveTextValid(move_text)) return std::nullopt;
  auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  // Position 2 holds the separator and is dropped, so "H2xE2" and "H2-E2" both give "h2e2". The
  // check above guarantees that positions 0 to 4 exist.
  return std::string{lower(move_text[0]), move_text[1], lower(move_text[3]), move_text[4]};
}

std::string PgnRecord(const PgnGame& game, std::string_view result) {
  std::string out;
  auto tag = [&out](std::string_view key, std::string_view value) {
    out += "[" + std::string(key) + " " + Quoted(value) + "]\n";
  };
  tag("Event", "xjclient");
  tag("Date", game.date);
  tag("Red", game.red);
  tag("Black", game.black);
  tag("RedElo", std::to_string(game.red_elo));
  tag("BlackElo", std::to_string(game.black_elo));
  tag("Result", result);
  tag("Format", "ICCS");
  out += "\n";

  std::string line;
  auto word = [&out, &line](const std::string& w) {
    // The 1 is the joining space: a line of 75 characters takes a 4-character move and ends at
    // exactly 80, while one of 76 is written out first.
    if (!line.empty() && line.size() + 1 + w.size() > kMoveLineColumns) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += w;
  };
  for (size_t i = 0; i < game.moves.size(); ++i) {
    // The move number stays on the line of the move it numbers.
    if (i % 2 == 0) {
      // Two moves share a number: i = 0 gives "1. ", i = 1 gets none, and i = 2 gives "2. ".
      word(std::to_string(i / 2 + 1) + ". " + game.moves[i]);
    } else {
      word(game.moves[i]);
    }
  }
  word(std::string(result));
  // The last line is still held in `line`, as `word` writes one out only when the next word does
  // not fit.
  return out + line + "\n\n";
}

void PgnLog::Started(int64_t number, std::string red, std::string black, int red_elo,
                     int black_elo) {
  // Must come before number_ and game_ are replaced, because Write saves what game_ holds. With
  // the same number, the moves collected so far are dropped unsaved.
  if (following_ && number != number_) Write("*");
  following_ = true;
  number_ = number;
  replays_are_the_game_ = true;
  game_ = PgnGame{Today(), std::move(red), std::move(black), red_elo, black_elo, {}};
}

void PgnLog::Moved(const char* node) {
  if (following_) Apply(node);
}

void PgnLog::Replayed(const char* node) {
  if (following_ && replays_are_the_game_) Apply(node);
}

void PgnLog::LookStarted() {
  // Stays false until the next Started; Moved does not look at it, so live moves are still
  // recorded.
  replays_are_the_game_ = false;
}

void PgnLog::Ended(std::string_view result_text) {
  // Makes a second call harmless: Finish can end a log whose game already has its result without
  // saving it twice.
  if (!following_) return;
  Write(PgnResult(result_text));
  following_ = false;
}

std::optional<std::string> CheckPgnFile(const std::string& path) {
  const std::string refusal = platform::NotAFileReason(path);
  if (refusal.empty()) return std::nullopt;
  return "cannot save games in " + path + ": " + refusal;
}

std::optional<std::string> PgnLog::TakeFailure() {
  if (failure_told_ || !failure_) return std::nullopt;
  // Only the telling is marked; failure_ stays set because EverFailed reads it.
  failure_told_ = true;
  return failure_;
}

// Keeps game_.moves as the line of play that stands: "undo" removes the last move, or does nothing
// when there is none, and a text IccsMove refuses is skipped.
void PgnLog::Apply(const char* node) {
  if (IsUndo(node)) {
    if (!game_.moves.empty()) game_.moves.pop_back();
  } else if (std::optional<std::string> move = IccsMove(node)) {
    game_.moves.push_back(std::move(*move));
  }
}

void PgnLog::Write(std::string_view result) {
  std::optional<std::string> failure = AppendWhole(path_, PgnRecord(game_, result));
  // A later failure does not replace the first, and later games are still tried.
  if (failure && !failure_) failure_ = std::move(failure);
}

}  // namespace core

namespace {

// Returns whether every record was saved.
bool Finish(std::unique_ptr<core::PgnLog>& log) {
  if (!log) return true;
  // The empty text becomes the result "*". Ending comes first because this write may itself fail,
  // and the failure is asked for next.
  log->Ended("");
  if (std::optional<std::string> failure = log->TakeFailure())
    std::fprintf(stderr, "%s: %s\n", platform::ProgramName().c_str(), failure->c_str());
  const bool saved = !log->EverFailed();
  // Clears the caller's own pointer, so the static's destructor finds nothing left to do after
  // StopPgnLog.
  log.reset();
  return saved;
}

// Its destruction at the end of the program, whichever way it ends through exit(), saves the game
// still followed.
struct ProgramLog {
  std::unique_ptr<core::PgnLog> log;
  ~ProgramLog() { Finish(log); }
};

ProgramLog& TheProgramLog() {
  static ProgramLog program_log;
  return program_log;
}

}  // namespace

void StartPgnLog(const std::string& path) {
  // Finishes an earlier log, saving its game, before a new one takes its place.
  StopPgnLog();
  TheProgramLog().log = std::make_unique<core::PgnLog>(path);
}

bool StopPgnLog() {
  return Finish(TheProgramLog().log);
}

// The pointer is good only until the next StartPgnLog or StopPgnLog, which destroy the log.
core::PgnLog* ThePgnLog() {
  return TheProgramLog().log.get();
}
