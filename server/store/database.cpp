/*
 * Stores accounts, games, ignores, bans and analyses through one SQLite connection. Open makes the
 * connection, takes the lock file, then brings the schema up to date before handing the object
 * out. Queries run as a Statement from Prepare: a failed read leaves its reason in read_errors_
 * and finds nothing, while a failed write returns its reason and is counted by Written. Work of
 * several statements goes inside a Transaction, which is why the steps of saving and finishing a
 * game are methods of their own. Adjourned and finished games are ordered by `changed`, a counter
 * raised when a game is adjourned or finished, with the id deciding ties.
 */
#include "server/store/database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "base/text.h"
#include "server/rules/notation.h"
#include "server/store/rating.h"

namespace qsrv {

namespace {

// What SQLite says went wrong on the connection.
base::Error SqliteError(sqlite3* db) {
  // The low byte is the primary code even when SQLite reports an extended one: 266, a failed read,
  // gives 10, the plain I/O error.
  const int code = sqlite3_errcode(db) & 0xff;
  return {sqlite3_errmsg(db), code == SQLITE_FULL};
}

}  // namespace

// One prepared statement, finalized when it goes; binds count from 1 and columns from 0. A
// read that fails keeps its reason in `read_errors`.
class Database::Statement {
 public:
  // A failed prepare is not reported here but kept for Step or Run, so a caller can chain its
  // binds without checking first; a bind on a null statement just returns an error code.
  Statement(sqlite3* db, const char* sql, ReadErrors& read_errors)
      : db_(db), read_errors_(read_errors) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      // Copied at once, since the next call on the connection replaces SQLite's message.
      prepare_error_ = SqliteError(db);
      stmt_ = nullptr;
    }
  }
  // Finalizing a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int at, int64_t value) {
    sqlite3_bind_int64(stmt_, at, value);
    return *this;
  }
  Statement& Bind(int at, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary such as the
    // result of MovesText may be bound.
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // A row came: true; done or failed (the reason kept): false.
  bool Step() {
    // The false also ends a caller's `while (Step())` loop, so the reason is added once and not in
    // every round.
    if (!stmt_) {
      read_errors_.Add(prepare_error_);
      return false;
    }
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) read_errors_.Add(SqliteError(db_));
    return false;
  }
  // Runs a statement that returns no rows.
  base::Status Run() {
    if (!stmt_) return prepare_error_;
    const int rc = sqlite3_step(stmt_);
    // A row counts as success too: the statement ran, and its row is not read.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
    return SqliteError(db_);
  }
  // Columns may be read only after Step returned true, and hold that row until the next Step. An
  // SQL NULL reads as 0 here and as an empty string from Text.
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    // The text is asked for before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the bytes of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : "";
  }

 private:
  sqlite3* db_;
  ReadErrors& read_errors_;
  sqlite3_stmt* stmt_ = nullptr;
  base::Error prepare_error_;
};

namespace {

// The schema in steps, each taking a file from the version before it to its own; a new file
// takes them all. A step once released never changes: what comes later is a step of its own.
struct SchemaStep {
  // The version a file has once this step has run.
  int version;
  const char* sql;
};

// `name` in accounts ignores case by its own collation, but `red` and `black` in games do not, so
// queries on them must say COLLATE NOCASE. `changed` stays 0 until a game is first adjourned or
// finished.
constexpr const char* kFirstSchema = R"sql(
CREATE TABLE accounts (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  rating INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE games (
  id INTEGER PRIMARY KEY,
  status TEXT NOT NULL CHECK (status IN ('live', 'adjourned', 'finished')),
  red TEXT NOT NULL,
  black TEXT NOT NULL,
  engine_level INTEGER NOT NULL DEFAULT 0,
  engine_side TEXT NOT NULL DEFAULT 'black' CHECK (engine_side IN ('red', 'black')),
  base_ms INTEGER NOT NULL,
  increment_ms INTEGER NOT NULL,
  moves TEXT NOT NULL DEFAULT '',
  red_ms INTEGER NOT NULL,
  black_ms INTEGER NOT NULL,
  event TEXT NOT NULL DEFAULT '',
  result TEXT NOT NULL DEFAULT '',
  started_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  changed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX games_by_status ON games (status, changed);
CREATE INDEX games_by_change ON games (changed);
)sql";

// The club: how many rated games a name has played (its rating is provisional for the first
// ones), when it was last seen, the names each registered user ignores, and the banned names.
// The games rated before this step were those between two registered names.
constexpr const char* kClubSchema = R"sql(
ALTER TABLE accounts ADD COLUMN rated_games INTEGER NOT NULL DEFAULT 0;
ALTER TABLE accounts ADD COLUMN last_seen INTEGER NOT NULL DEFAULT 0;
CREATE TABLE ignores (
  owner TEXT NOT NULL COLLATE NOCASE,
  ignored TEXT NOT NULL COLLATE NOCASE,
  PRIMARY KEY (owner, ignored)
);
CREATE TABLE bans (
  name TEXT PRIMARY KEY COLLATE NOCASE,
  banned_at INTEGER NOT NULL
);
UPDATE accounts SET rated_games = (
  SELECT COUNT(*) FROM games g
  WHERE g.status = 'finished' AND g.moves != ''
    AND (g.red = accounts.name COLLATE NOCASE OR g.black = accounts.name COLLATE NOCASE)
    AND EXISTS (SELECT 1 FROM accounts r WHERE r.name = g.red COLLATE NOCASE)
    AND EXISTS (SELECT 1 FROM accounts b WHERE b.name = g.black COLLATE NOCASE));
)sql";

// The engine's analyses of finished games, one a game, gone with the game.
constexpr const char* kAnalysisSchema = R"sql(
CREATE TABLE analyses (
  game_id INTEGER PRIMARY KEY REFERENCES games (id) ON DELETE CASCADE,
  analysis TEXT NOT NULL
);
)sql";

// Which engine made each analysis and at what time a position; the ones kept before were
// all the built-in engine's, at a time no longer known.
constexpr const char* kAnalysisEngineSchema = R"sql(
ALTER TABLE analyses ADD COLUMN engine TEXT NOT NULL DEFAULT '';
ALTER TABLE analyses ADD COLUMN position_ms INTEGER NOT NULL DEFAULT 0;
)sql";

// Kept in ascending order, because CreateOrCheckSchema runs the steps as they stand here and skips
// those the file already has.
constexpr SchemaStep kSchemaSteps[] = {
    {1, kFirstSchema},
    {kClubSchemaVersion, kClubSchema},
    {kAnalysisSchemaVersion, kAnalysisSchema},
    {kAnalysisEngineSchemaVersion, kAnalysisEngineSchema},
};
// Raising kSchemaVersion without adding its step, or the other way round, fails to compile.
static_assert(kSchemaSteps[std::size(kSchemaSteps) - 1].version == kSchemaVersion);

// These times are only stored. The order of games comes from `changed`, so a system clock set back
// does not reorder them.
int64_t WallSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

// A transaction for several statements: rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    // IMMEDIATE takes the write lock now and not at the first write, so what is read inside, such
    // as the ratings in FinishRecord, cannot be changed by another connection before the commit.
    open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!open_) begin_error_ = SqliteError(db_);
  }
  // Covers early returns: a method that leaves without Commit undoes its steps.
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Committed, or rolled back with the reason (that of the first step that failed, if any).
  base::Status Commit(base::Status steps = {}) {
    if (!open_) return begin_error_;
    // Cleared first, so the destructor does not roll back a second time.
    open_ = false;
    if (steps && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return {};
    // The reason is taken before the ROLLBACK below, which would replace the connection's message
    // with its own outcome.
    base::Status failed = steps ? base::Status(SqliteError(db_)) : steps;
    // A COMMIT that fails, for instance because the file is busy, can leave the transaction open,
    // and the next BEGIN on this connection would then fail.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return failed;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
  base::Error begin_error_;
};

// The lock file beside a database file, taken and held, with the holder's process id in it;
// the reason when another process holds it. SQLite's own exclusive locking would keep out a
// backup (sqlite3's .backup) as well, which must be able to read while qsrv runs.
base::Result<base::UniqueFd> LockBeside(const std::string& path) {
  const std::string lock_path = path + ".lock";
  // The lock belongs to the open file, so it lasts until the descriptor closes, and the system
  // drops it when the process ends, even by a kill. O_CLOEXEC keeps a program started from this
  // one from inheriting it. The lock file itself may stay behind; its presence alone locks
  // nothing.
  base::UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.Valid()) return base::Error{lock_path + ": " + std::strerror(errno)};
  // LOCK_NB makes a held lock answer EWOULDBLOCK at once instead of waiting for the holder to
  // exit.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return base::Error{lock_path + ": " + std::strerror(errno)};
    // Filled with zeros and read one byte short, so the text is terminated whatever pread returns;
    // a failed or empty read leaves it empty and the message then names no process.
    char pid[32] = "";
    [[maybe_unused]] const ssize_t n = ::pread(fd.Get(), pid, sizeof pid - 1, 0);
    std::string holder(pid);
    // Drops the newline written after the id: "1234\n" becomes "1234".
    while (!holder.empty() && !std::isdigit(static_cast<unsigned char>(holder.back())))
      holder.pop_back();
    return base::Error{"another qsrv" + (holder.empty() ? "" : " (process " + holder + ")") +
                       " is using it; one qsrv at a time serves a database (" + lock_path +
                       " is its lock)"};
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied before writing, or a shorter id would leave the tail of a longer one: "678\n" over
  // "12345\n" would read "678\n5\n".
  if (::ftruncate(fd.Get(), 0) != 0 ||
      ::pwrite(fd.Get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // The lock holds all the same; only the note of who holds it is missing.
  }
  return fd;
}

}  // namespace

void Database::Close::operator()(sqlite3* db) const {
  // sqlite3_close refuses while a statement is unfinalized, so no Statement may outlive the
  // Database. Those here are locals of its methods.
  sqlite3_close(db);
}

Database::Database(Key, sqlite3* db) : db_(db) {}
Database::~Database() = default;

base::Result<std::unique_ptr<Database>> Database::Open(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
      nullptr);
  // Owned at once, so that the handle is closed on every way out.
  auto db = raw ? std::make_unique<Database>(Key(), raw) : nullptr;
  // SQLite usually gives a handle even when opening fails, and the handle has the fuller message.
  // Without one, only the code can be put into words.
  if (rc != SQLITE_OK)
    return base::Error{path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
  // Before anything is read or written: another qsrv may have it.
  if (path != ":memory:" && !path.empty()) {
    auto locked = LockBeside(path);
    if (!locked) return base::Error{path + ": " + locked.Failure().message};
    db->lock_ = std::move(*locked);
  }
  // A backup (sqlite3's .backup) may hold the file for a moment.
  sqlite3_busy_timeout(raw, 2000);
  if (const base::Status schema = db->CreateOrCheckSchema(); !schema)
    return base::Error{path + ": " + schema.Failure().message};
  return db;
}

std::unique_ptr<Database> Database::InMemory() {
  auto db = Open(":memory:");
  // SQLite without memory to start with: nothing can go on.
  if (!db) std::abort();
  // The pointer inside the result is an lvalue and cannot be copied, so it has to be moved out.
  return std::move(*db);
}

Database::Statement Database::Prepare(const char* sql) {
  return Statement(db_.get(), sql, read_errors_);
}

// Passes the result through unchanged. Public writes call it once each; SaveLiveSteps and
// FinishSteps do not, so a FinishRecord that fails in one of them counts as one failed write.
template <typename T>
base::Result<T> Database::Written(base::Result<T> result) {
  if (!result) ++failed_writes_;
  return result;
}

base::Status Database::CreateOrCheckSchema() {
  // A write-ahead log: a reader (a backup) does not stop the server, and a commit reaches the
  // file before the next line is read, which a killed process cannot undo.
  sqlite3_exec(db_.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr,
               nullptr, nullptr);
  Transaction transaction(db_.get());
  // Stays -1 if the read fails. A new file reads as 0, so it is below every step's version and
  // takes them all.
  int version = -1;
  {
    // The block finalizes this read before the schema is changed.
    Statement read = Prepare("PRAGMA user_version");
    if (read.Step()) version = static_cast<int>(read.Int(0));
  }
  (void)read_errors_.Take();
  if (version < 0) return SqliteError(db_.get());
  if (version > kSchemaVersion)
    return base::Error{"its schema (version " + std::to_string(version) + ") is of a later qsrv"};
  // Nothing was changed, so the rollback by `transaction` on the way out is harmless.
  if (version == kSchemaVersion) return {};
  for (const SchemaStep& step : kSchemaSteps) {
    // A file at version 2 skips the first two steps and runs 3 and 4.
    if (step.version <= version) continue;
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), step.sql, nullptr, nullptr, &message) != SQLITE_OK) {
      base::Error error{"schema version " + std::to_string(step.version) + ": " +
                        (message ? message : "cannot be made")};
      // The message was allocated by SQLite and must go back through sqlite3_free, after its text
      // has been copied into the error. Freeing null does nothing. The return then lets
      // `transaction` roll back the steps already run.
      sqlite3_free(message);
      return error;
    }
  }
  const std::string set_version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (sqlite3_exec(db_.get(), set_version.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return SqliteError(db_.get());
  return transaction.Commit();
}

std::optional<Account> Database::FindAccount(std::string_view name) {
  // The column's collation makes the match ignore the case of ASCII letters; the name returned is
  // the one registered, not the one asked for.
  Statement find = Prepare(
      "SELECT name, password_hash, rating, rated_games, created_at, last_seen FROM accounts "
      "WHERE name = ?");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  // Filled by position: the columns selected must stay in the order of Account's fields.
  return Account{
      find.Text(0), find.Text(1), static_cast<int>(find.Int(2)), static_cast<int>(find.Int(3)),
      find.Int(4),  find.Int(5)};
}

// `rating` counts only for a new name. For one already registered just the hash is replaced:
// setting a password for "rook" with rating 1200, when "Rook" has 1500, leaves the name "Rook" and
// the 1500.
base::Status Database::SetPassword(std::string_view name, std::string_view hash, int rating) {
  Statement set = Prepare(
      "INSERT INTO accounts (name, password_hash, rating, created_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (name) DO UPDATE SET password_hash = excluded.password_hash");
  return Written(set.Bind(1, name).Bind(2, hash).Bind(3, rating).Bind(4, WallSeconds()).Run());
}

base::Result<int64_t> Database::AddLiveGame(const GameRecord& game) {
  // The id in `game` is ignored and replaced in a copy. Ids are not reserved: if game 8 is the
  // highest and is dropped for having no moves, the next game is 8 again.
  GameRecord numbered = game;
  numbered.id = LastGameId() + 1;
  // SaveLiveGame has already counted a failure, so it is passed on without Written.
  if (const base::Status saved = SaveLiveGame(numbered); !saved)
    return base::Result<int64_t>(saved.Failure());
  return numbered.id;
}

base::Status Database::Adjourn(int64_t id, const std::vector<Move>& moves, int64_t red_ms,
                               int64_t black_ms) {
  // `changed` becomes one more than the highest of all games, 42 after 41, which puts this game
  // first in AdjournedGamesOf. An id that matches no row changes nothing and still succeeds.
  Statement adjourn = Prepare(
      "UPDATE games SET status = 'adjourned', moves = ?, red_ms = ?, black_ms = ?, "
      "updated_at = ?, changed = (SELECT MAX(changed) + 1 FROM games) WHERE id = ?");
  return Written(adjourn.Bind(1, MovesText(moves))
                     .Bind(2, red_ms)
                     .Bind(3, black_ms)
                     .Bind(4, WallSeconds())
                     .Bind(5, id)
                     .Run());
}

base::Result<int> Database::AdjournLiveGames() {
  // The subquery does not depend on the row, so it is worked out once and all games adjourned here
  // get the same `changed`; listings therefore sort by id after it. Moves, clocks and updated_at
  // stay as last written.
  Statement adjourn = Prepare(
      "UPDATE games SET status = 'adjourned', changed = (SELECT MAX(changed) + 1 FROM games) "
      "WHERE status = 'live'");
  const base::Status done = adjourn.Run();
  if (!done) return Written<int>(done.Failure());
  // The number of rows the UPDATE just touched; it must be read before another write on the
  // connection.
  return sqlite3_changes(db_.get());
}

std::vector<GameRecord> Database::AdjournedGamesOf(std::string_view name) {
  // ?1 is used twice but is one parameter, so a single Bind fills both places.
  Statement find = Prepare(
      "SELECT id, red, black, engine_level, engine_side, base_ms, increment_ms, moves, red_ms, "
      "black_ms FROM games WHERE status = 'adjourned' AND (red = ?1 COLLATE NOCASE OR "
      "black = ?1 COLLATE NOCASE) ORDER BY changed DESC, id DESC");
  find.Bind(1, name);
  std::vector<GameRecord> games;
  while (find.Step()) {
    GameRecord& game = games.emplace_back();
    game.id = find.Int(0);
    game.red = find.Text(1);
    game.black = find.Text(2);
    game.engine_level = static_cast<int>(find.Int(3));
    game.engine_side = find.Text(4) == "red" ? Side::kRed : Side::kBlack;
    game.base_ms = find.Int(5);
    game.increment_ms = find.Int(6);
    // Replayed from the initial position, so the list ends before the first word that is not a
    // legal move there.
    game.moves = MovesFromText(find.Text(7));
    game.red_ms = find.Int(8);
    game.black_ms = find.Int(9);
  }
  return games;
}

base::Status Database::MakeLive(int64_t id) {
  // `changed` is left alone: the lists sorted by it hold adjourned or finished games, and the next
  // Adjourn or Finish sets it anew.
  Statement live = Prepare("UPDATE games SET status = 'live', updated_at = ? WHERE id = ?");
  return Written(live.Bind(1, WallSeconds()).Bind(2, id).Run());
}

base::Status Database::Finish(int64_t id, const std::vector<Move>& moves, std::string_view event,
                              std::string_view result, const std::vector<RatingChange>& ratings) {
  // Made before the argument of Commit is evaluated, so FinishSteps runs inside the transaction.
  Transaction transaction(db_.get());
  return Written(transaction.Commit(FinishSteps(id, moves, event, result, ratings)));
}

base::Status Database::FinishSteps(int64_t id, const std::vector<Move>& moves,
                                   std::string_view event, std::string_view result,
                                   const std::vector<RatingChange>& ratings) {
  // Starts as success. The caller opens the transaction, and by giving this status to Commit
  // decides between keeping and undoing all the steps.
  base::Status steps;
  // The first step that fails is the reason; the rest are not tried.
  auto step = [&steps](Statement& statement) {
    if (steps) steps = statement.Run();
  };
  // A game without a move leaves no row at all, so it appears in no history and in no score.
  if (moves.empty()) {
    Statement drop = Prepare("DELETE FROM games WHERE id = ?");
    step(drop.Bind(1, id));
  } else {
    Statement finish = Prepare(
        "UPDATE games SET status = 'finished', moves = ?, event = ?, result = ?, updated_at = ?, "
        "changed = (SELECT MAX(changed) + 1 FROM games) WHERE id = ?");
    step(finish.Bind(1, MovesText(moves))
             .Bind(2, event)
             .Bind(3, result)
             .Bind(4, WallSeconds())
             .Bind(5, id));
  }
  for (const RatingChange& change : ratings) {
    // The count goes up together with the rating, and FinishRecord takes the player's next K
    // factor from it.
    Statement rate =
        Prepare("UPDATE accounts SET rating = ?, rated_games = rated_games + 1 WHERE name = ?");
    step(rate.Bind(1, change.rating).Bind(2, change.name));
  }
  return steps;
}

// One statement is atomic by itself, so no Transaction is needed here.
base::Status Database::SaveLiveGame(const GameRecord& game) {
  return Written(SaveLiveSteps(game));
}

base::Status Database::SaveLiveSteps(const GameRecord& game) {
  // On a new row ?11 serves as both start and update time. When the id exists, only status, moves,
  // clocks and updated_at change; players, terms and started_at keep their first values, whatever
  // `game` holds.
  Statement save = Prepare(
      "INSERT INTO games (id, status, red, black, engine_level, engine_side, base_ms, "
      "increment_ms, moves, red_ms, black_ms, started_at, updated_at) "
      "VALUES (?1, 'live', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11) "
      "ON CONFLICT (id) DO UPDATE SET status = 'live', moves = excluded.moves, "
      "red_ms = excluded.red_ms, black_ms = excluded.black_ms, updated_at = excluded.updated_at");
  return save.Bind(1, game.id)
      .Bind(2, game.red)
      .Bind(3, game.black)
      .Bind(4, game.engine_level)
      .Bind(5, game.engine_side == Side::kRed ? "red" : "black")
      .Bind(6, game.base_ms)
      .Bind(7, game.increment_ms)
      .Bind(8, MovesText(game.moves))
      .Bind(9, game.red_ms)
      .Bind(10, game.black_ms)
      .Bind(11, WallSeconds())
      .Run();
}

base::Result<std::vector<RatingChange>> Database::FinishRecord(const GameRecord& game,
                                                               std::string_view event,
                                                               std::string_view result, bool rated,
                                                               Winner winner) {
  // Opened before the accounts are read, so the new ratings are worked out from values that cannot
  // change until they are written.
  Transaction transaction(db_.get());
  std::vector<RatingChange> ratings;
  // Each lookup depends on the one before: an unrated or empty game looks up nobody, and black is
  // sought only when red is registered. Unless both are found, `ratings` stays empty and neither
  // account is touched.
  const auto red = rated && !game.moves.empty() ? FindAccount(game.red) : std::nullopt;
  const auto black = red ? FindAccount(game.black) : std::nullopt;
  if (red && black) {
    // Each K factor comes from the games rated before this one, as FinishSteps raises the counts
    // only later.
    const auto [red_rating, black_rating] = RatingsAfter(
        red->rating, black->rating, winner, KFactor(red->rated_games), KFactor(black->rated_games));
    ratings = {{red->name, red_rating}, {black->name, black_rating}};
  }
  // Saved first because FinishSteps only updates: a game whose start was never written has no row,
  // and the update would match nothing. An empty game skips this, as its row is about to be
  // deleted.
  base::Status steps = game.moves.empty() ? base::Status() : SaveLiveSteps(game);
  if (steps) steps = FinishSteps(game.id, game.moves, event, result, ratings);
  // Commits if all steps succeeded, else rolls back and returns their reason. The ratings are
  // handed out only after a commit, so a caller never shows ones that were not stored.
  base::Status committed = transaction.Commit(std::move(steps));
  if (!committed) return Written<std::vector<RatingChange>>(committed.Failure());
  return ratings;
}

int64_t Database::LastGameId() {
  // MAX over an empty table is NULL; COALESCE makes it 0, so the first game gets id 1.
  Statement last = Prepare("SELECT COALESCE(MAX(id), 0) FROM games");
  return last.Step() ? last.Int(0) : 0;
}

std::vector<base::Error> Database::TakeReadErrors() {
  return read_errors_.Take();
}

void Database::ReadErrors::Add(base::Error error) {
  std::lock_guard lock(mutex_);
  errors_.push_back(std::move(error));
}

std::vector<base::Error> Database::ReadErrors::Take() {
  std::lock_guard lock(mutex_);
  // Moves the list out and leaves an empty one, so each reason is handed out once.
  return std::exchange(errors_, {});
}

int Database::CountFinished() {
  Statement count = Prepare("SELECT COUNT(*) FROM games WHERE status = 'finished'");
  return count.Step() ? static_cast<int>(count.Int(0)) : 0;
}

std::vector<StoredGame> Database::FinishedGames(int offset, int count) {
  Statement list = Prepare(
      "SELECT event, red, black, moves, result, id FROM games WHERE status = 'finished' "
      "ORDER BY changed DESC, id DESC LIMIT ? OFFSET ?");
  // LIMIT comes before OFFSET in the statement, so the count is bound first, the reverse of the
  // method's parameters.
  list.Bind(1, count).Bind(2, offset);
  std::vector<StoredGame> games;
  while (list.Step())
    games.push_back({list.Text(0), list.Text(1), list.Text(2), MovesFromText(list.Text(3)),
                     list.Text(4), list.Int(5)});
  return games;
}

base::Status Database::SetLastSeen(std::string_view name, int64_t seconds) {
  // A name that is not registered matches no row; that is a success, not a failed write.
  Statement seen = Prepare("UPDATE accounts SET last_seen = ? WHERE name = ?");
  return Written(seen.Bind(1, seconds).Bind(2, name).Run());
}

std::vector<std::string> Database::IgnoredBy(std::string_view owner) {
  Statement list = Prepare("SELECT ignored FROM ignores WHERE owner = ? ORDER BY ignored");
  list.Bind(1, owner);
  std::vector<std::string> names;
  while (list.Step()) names.push_back(list.Text(0));
  return names;
}

base::Status Database::SetIgnored(std::string_view owner, std::string_view name, bool ignored) {
  // Both statements take the owner first and the name second, so one chain of binds serves either.
  // Ignoring a name twice, or dropping one not on the list, changes nothing and succeeds.
  Statement set = Prepare(ignored ? "INSERT OR IGNORE INTO ignores (owner, ignored) VALUES (?, ?)"
                                  : "DELETE FROM ignores WHERE owner = ? AND ignored = ?");
  return Written(set.Bind(1, owner).Bind(2, name).Run());
}

bool Database::IsBanned(std::string_view name) {
  Statement find = Prepare("SELECT 1 FROM bans WHERE name = ?");
  return find.Bind(1, name).Step();
}

base::Status Database::SetBanned(std::string_view name, bool banned) {
  if (!banned) {
    Statement unban = Prepare("DELETE FROM bans WHERE name = ?");
    return Written(unban.Bind(1, name).Run());
  }
  // OR IGNORE leaves an existing row alone, so banning a name again keeps the time of the first
  // ban.
  Statement ban = Prepare("INSERT OR IGNORE INTO bans (name, banned_at) VALUES (?, ?)");
  return Written(ban.Bind(1, name).Bind(2, WallSeconds()).Run());
}

Score Database::ScoreOf(std::string_view name) {
  // The results are the server's own texts, which start with the side that won, or "Both".
  Statement score = Prepare(
      "SELECT "
      "COALESCE(SUM((red = ?1 COLLATE NOCASE AND result LIKE 'Red%') OR "
      "(black = ?1 COLLATE NOCASE AND result LIKE 'Black%')), 0), "
      "COALESCE(SUM((red = ?1 COLLATE NOCASE AND result LIKE 'Black%') OR "
      "(black = ?1 COLLATE NOCASE AND result LIKE 'Red%')), 0), "
      "COALESCE(SUM(result LIKE 'Both%'), 0) "
      "FROM games WHERE status = 'finished' AND (red = ?1 COLLATE NOCASE OR "
      "black = ?1 COLLATE NOCASE)");
  score.Bind(1, name);
  if (!score.Step()) return {};
  return {static_cast<int>(score.Int(0)), static_cast<int>(score.Int(1)),
          static_cast<int>(score.Int(2))};
}

std::vector<PlayedGame> Database::GamesOf(std::string_view name, int count) {
  // The first column counts the finished games of all players that are newer, plus one. With
  // `changed` values 9, 7 and 5, the game at 7 has one newer and gets number 2. Its "newer" test
  // must match the ORDER BY here and in FinishedGames, or the numbers would point at other games.
  Statement list = Prepare(
      "SELECT (SELECT COUNT(*) FROM games n WHERE n.status = 'finished' AND "
      "(n.changed > g.changed OR (n.changed = g.changed AND n.id > g.id))) + 1, "
      "event, red, black, result, updated_at FROM games g WHERE status = 'finished' AND "
      "(red = ?1 COLLATE NOCASE OR black = ?1 COLLATE NOCASE) "
      "ORDER BY changed DESC, id DESC LIMIT ?2");
  list.Bind(1, name).Bind(2, count);
  std::vector<PlayedGame> games;
  while (list.Step())
    games.push_back({static_cast<int>(list.Int(0)), list.Text(1), list.Text(2), list.Text(3),
                     list.Text(4), list.Int(5)});
  return games;
}

std::optional<int> Database::LastFinishedOffsetOf(std::string_view name) {
  Statement last = Prepare(
      "SELECT changed, id FROM games WHERE status = 'finished' AND (red = ?1 COLLATE NOCASE OR "
      "black = ?1 COLLATE NOCASE) ORDER BY changed DESC, id DESC LIMIT 1");
  last.Bind(1, name);
  if (!last.Step()) return std::nullopt;
  const int64_t changed = last.Int(0);
  const int64_t id = last.Int(1);
  // Counts the games that FinishedGames lists before this one. With two newer games the answer is
  // 2, an offset from 0, where GamesOf would number the same game 3.
  Statement newer = Prepare(
      "SELECT COUNT(*) FROM games WHERE status = 'finished' AND (changed > ?1 OR "
      "(changed = ?1 AND id > ?2))");
  newer.Bind(1, changed).Bind(2, id);
  return newer.Step() ? std::optional<int>(static_cast<int>(newer.Int(0))) : std::nullopt;
}

std::optional<KeptAnalysis> Database::FindAnalysis(int64_t game_id) {
  Statement find = Prepare("SELECT analysis, engine, position_ms FROM analyses WHERE game_id = ?");
  find.Bind(1, game_id);
  if (!find.Step()) return std::nullopt;
  return KeptAnalysis{find.Text(0), find.Text(1), find.Int(2)};
}

base::Status Database::KeepAnalysis(int64_t game_id, const KeptAnalysis& analysis) {
  // The game id is the primary key, so a second analysis of a game replaces the first.
  Statement keep = Prepare(
      "INSERT OR REPLACE INTO analyses (game_id, analysis, engine, position_ms) "
      "VALUES (?, ?, ?, ?)");
  return Written(keep.Bind(1, game_id)
                     .Bind(2, analysis.verdicts)
                     .Bind(3, analysis.engine)
                     .Bind(4, analysis.position_ms)
                     .Run());
}

std::string MovesText(const std::vector<Move>& moves) {
  std::string text;
  for (const Move move : moves) {
    // The space goes before each word but the first, so no moves give an empty text and there is
    // no trailing blank.
    if (!text.empty()) text += ' ';
    text += MoveText(move);
  }
  return text;
}

std::vector<Move> MovesFromText(std::string_view text) {
  std::vector<Move> moves;
  // Each move is played on this board, because whether the next one is legal depends on those
  // before it.
  Position pos = Position::Initial();
  for (const std::string& word : base::Words(text)) {
    const auto move = ParseMoveText(word);
    // The moves read so far are kept: if the third of five words is not legal, the result has two
    // moves and the last two words are not looked at.
    if (!move || !pos.IsLegal(*move)) break;
    // Make needs somewhere to put what an undo would use; nothing is taken back here, so it is
    // dropped.
    UndoInfo undo;
    pos.Make(*move, undo);
    moves.push_back(*move);
  }
  return moves;
}

}  // namespace qsrv
