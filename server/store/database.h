// What qsrv keeps across runs, in SQLite: the accounts (a name, its password's Argon2id hash
// and its rating) and the games between users or against the engine, written at every move
// while they run, then kept as adjourned or finished. Each change is one transaction, so a
// crash loses at most the change being made. ":memory:" keeps nothing past the process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/rules/pgn.h"
#include "server/rules/position.h"

struct sqlite3;

namespace qsrv {

// The version of the schema this program reads and writes (PRAGMA user_version).
constexpr int kSchemaVersion = 2;

struct Account {
  std::string name;  // as registered; names are unique in any case
  std::string password_hash;
  int rating = 0;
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
  // Opens or creates the file (its schema with it); nullptr, with the reason, when it cannot
  // be used: not a database, or one of a later schema.
  static std::unique_ptr<Database> Open(const std::string& path, std::string& error);
  static std::unique_ptr<Database> InMemory();
  Database(Key, sqlite3* db);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::optional<Account> FindAccount(std::string_view name);
  // Registers the name with a rating of `rating`, or changes the password of one registered.
  bool SetPassword(std::string_view name, std::string_view hash, int rating);

  // A game starting: its id.
  int64_t AddLiveGame(const GameRecord& game);
  void UpdateLiveGame(int64_t id, const std::vector<Move>& moves, int64_t red_ms, int64_t black_ms);
  void Adjourn(int64_t id, const std::vector<Move>& moves, int64_t red_ms, int64_t black_ms);
  // Games left running by a process that ended without adjourning them become adjourned, with
  // the clocks of their last move; how many.
  int AdjournLiveGames();
  // Adjourned games with the name as a player, the latest adjourned first.
  std::vector<GameRecord> AdjournedGamesOf(std::string_view name);
  void MakeLive(int64_t id);
  // Kept with its result (and the players' new ratings, in the same transaction), or
  // forgotten when it has no moves.
  void Finish(int64_t id, const std::vector<Move>& moves, std::string_view event,
              std::string_view result, const std::vector<RatingChange>& ratings);

  int CountFinished();
  // Finished games, newest first, from the offset.
  std::vector<StoredGame> FinishedGames(int offset, int count);
  // Where the last game finished with the name as a player stands among FinishedGames.
  std::optional<int> LastFinishedOffsetOf(std::string_view name);

  // A finished game's analysis as AnalysisText wrote it, if one is kept; kept with the game.
  std::optional<std::string> FindAnalysis(int64_t game_id);
  void KeepAnalysis(int64_t game_id, std::string_view text);

 private:
  class Statement;
  struct Close {
    void operator()(sqlite3* db) const;
  };
  // Runs SQL without results; on failure says why on standard error.
  bool Exec(const char* sql);
  Statement Prepare(const char* sql);
  bool CreateOrCheckSchema(std::string& error);

  std::unique_ptr<sqlite3, Close> db_;
};

// The moves as kept in a record ("H2-E2 H9-G7"), and back: reading stops at the first word
// that is not a move or not legal where it stands.
std::string MovesText(const std::vector<Move>& moves);
std::vector<Move> MovesFromText(std::string_view text);

}  // namespace qsrv
