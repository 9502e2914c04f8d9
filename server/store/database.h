// What qsrv keeps across runs, in SQLite: the accounts (a name, its password's Argon2id hash
// and its rating) and the games between users or against the engine, written at every move
// while they run, then kept as adjourned or finished. Each change is one transaction, so a
// crash loses at most the change being made. ":memory:" keeps nothing past the process. One
// qsrv at a time uses a file: a lock file beside it, held while it is open, keeps a second one
// out. Nothing here prints: what failed is returned, or kept for the caller to take. It may be
// used from more than one thread, one at a time (store_writer.h makes its writes on a thread
// of their own).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "server/rules/game.h"
#include "server/rules/pgn.h"
#include "server/rules/position.h"

struct sqlite3;

namespace qsrv {

// The version of the schema this program reads and writes (PRAGMA user_version); a file of an
// earlier one is brought up to it step by step, one of a later one refused.
constexpr int kClubSchemaVersion = 2;            // seen, rated games, ignores and bans
constexpr int kAnalysisSchemaVersion = 3;        // the engine's analyses of finished games
constexpr int kAnalysisEngineSchemaVersion = 4;  // which engine made each, at what time
constexpr int kSchemaVersion = kAnalysisEngineSchemaVersion;

struct Account {
  std::string name;  // as registered; names are unique in any case
  std::string password_hash;
  int rating = 0;
  int rated_games = 0;
  int64_t created_at = 0;  // seconds since 1970, UTC; last_seen 0 for never
  int64_t last_seen = 0;
};

// What a name has scored in the finished games it played.
struct Score {
  int won = 0;
  int lost = 0;
  int drawn = 0;
};

// A finished game as one player's history shows it: `stored` is its number among the games
// played here, newest first, as "stored" and "look" count them after the collected ones.
struct PlayedGame {
  int stored = 0;
  std::string event;
  std::string red;
  std::string black;
  std::string result;
  int64_t finished_at = 0;  // seconds since 1970, UTC
};

// A finished game's analysis as it is kept: its verdicts as AnalysisText wrote them, the
// engine that made it (empty for the built-in engine) and its time for each position (0 when
// not known: those kept before the time was).
struct KeptAnalysis {
  std::string verdicts;
  std::string engine;
  int64_t position_ms = 0;
  bool operator==(const KeptAnalysis&) const = default;
};

// A game as it is kept: its players' names as the game lines show them, the engine's level
// and side (level 0: two users), the clocks of its terms and as they stood when last written.
struct GameRecord {
  int64_t id = 0;
  std::string red;
  std::string black;
  int engine_level = 0;
  Side engine_side = Side::kBlack;
  int64_t base_ms = 0;
  int64_t increment_ms = 0;
  std::vector<Move> moves;
  int64_t red_ms = 0;
  int64_t black_ms = 0;
};

// A rating to set with a finished game.
struct RatingChange {
  std::string name;
  int rating = 0;
};

class Database {
  // Only Open makes a Database, though make_unique needs the constructor public.
  class Key {
    friend class Database;
    Key() = default;
  };

 public:
  // Opens or creates the file (its schema with it), and locks it; the reason when it cannot be
  // used: not a database, one of a later schema, or one another qsrv has open.
  static base::Result<std::unique_ptr<Database>> Open(const std::string& path);
  static std::unique_ptr<Database> InMemory();
  Database(Key, sqlite3* db);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Reads: what was found; a read that failed finds nothing, its reason kept for
  // TakeReadErrors.
  std::optional<Account> FindAccount(std::string_view name);
  // Adjourned games with the name as a player, the latest adjourned first.
  std::vector<GameRecord> AdjournedGamesOf(std::string_view name);
  int CountFinished();
  // Finished games, newest first, from the offset.
  std::vector<StoredGame> FinishedGames(int offset, int count);
  // Why reads failed since last asked.
  std::vector<base::Error> TakeReadErrors();
  // The highest game id kept, 0 for none: the ids after it are free for games to come.
  int64_t LastGameId();

  // Writes: done, or why not (each failure counted in FailedWrites).
  // Registers the name with a rating of `rating`, or changes the password of one registered.
  base::Status SetPassword(std::string_view name, std::string_view hash, int rating);
  // A game starting, numbered after the last one kept: its id.
  base::Result<int64_t> AddLiveGame(const GameRecord& game);
  // A game in progress as it stands, under its own id: made if it is not kept yet (its start
  // could not be written), else its moves and clocks, live again if it was adjourned.
  base::Status SaveLiveGame(const GameRecord& game);
  base::Status Adjourn(int64_t id, const std::vector<Move>& moves, int64_t red_ms,
                       int64_t black_ms);
  // Games left running by a process that ended without adjourning them become adjourned, with
  // the clocks of their last move; how many.
  base::Result<int> AdjournLiveGames();
  base::Status MakeLive(int64_t id);
  // Kept with its result (and the players' new ratings, in the same transaction), or
  // forgotten when it has no moves.
  base::Status Finish(int64_t id, const std::vector<Move>& moves, std::string_view event,
                      std::string_view result, const std::vector<RatingChange>& ratings);
  // Kept as SaveLiveGame would keep it, then finished as Finish does; when `rated`, with both
  // players' ratings changed by `winner` from what they are in the same transaction (a name
  // that is not registered leaves both as they are). The ratings set.
  base::Result<std::vector<RatingChange>> FinishRecord(const GameRecord& game,
                                                       std::string_view event,
                                                       std::string_view result, bool rated,
                                                       Winner winner);
  // The club's records: when a registered name was last here, whom it ignores, the banned
  // names, and the finished games a name played.
  base::Status SetLastSeen(std::string_view name, int64_t seconds);
  std::vector<std::string> IgnoredBy(std::string_view owner);
  base::Status SetIgnored(std::string_view owner, std::string_view name, bool ignored);
  bool IsBanned(std::string_view name);
  base::Status SetBanned(std::string_view name, bool banned);
  Score ScoreOf(std::string_view name);
  // The latest `count` finished games with the name as a player, the newest first.
  std::vector<PlayedGame> GamesOf(std::string_view name, int count);

  // Where the last game finished with the name as a player stands among FinishedGames.
  std::optional<int> LastFinishedOffsetOf(std::string_view name);
  // A finished game's analysis, if one is kept; kept with the game.
  std::optional<KeptAnalysis> FindAnalysis(int64_t game_id);
  base::Status KeepAnalysis(int64_t game_id, const KeptAnalysis& analysis);

  // Writes that failed since the database was opened.
  int FailedWrites() const { return failed_writes_.load(); }

 private:
  class Statement;
  struct Close {
    void operator()(sqlite3* db) const;
  };
  Statement Prepare(const char* sql);
  base::Status CreateOrCheckSchema();
  // The write's result, counted when it failed.
  template <typename T>
  base::Result<T> Written(base::Result<T> result);

  // SaveLiveGame's statement, in FinishRecord's transaction or on its own.
  base::Status SaveLiveSteps(const GameRecord& game);
  // Finish's steps, in a transaction already open; the first that failed.
  base::Status FinishSteps(int64_t id, const std::vector<Move>& moves, std::string_view event,
                           std::string_view result, const std::vector<RatingChange>& ratings);

  std::unique_ptr<sqlite3, Close> db_;
  base::UniqueFd lock_;  // held while the file is open
  // The writer's thread reads too (the ratings a finished game changes), while the I/O thread
  // takes the reasons.
  class ReadErrors {
   public:
    void Add(base::Error error);
    std::vector<base::Error> Take();

   private:
    std::mutex mutex_;
    std::vector<base::Error> errors_;
  };
  ReadErrors read_errors_;
  std::atomic<int> failed_writes_ = 0;
};

// The moves as kept in a record ("H2-E2 H9-G7"), and back: reading stops at the first word
// that is not a move or not legal where it stands.
std::string MovesText(const std::vector<Move>& moves);
std::vector<Move> MovesFromText(std::string_view text);

}  // namespace qsrv
