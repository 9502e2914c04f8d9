#include "server/store/database.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <iterator>

#include "base/text.h"
#include "server/rules/notation.h"

namespace qsrv {

// One prepared statement, finalized when it goes; binds count from 1 and columns from 0.
class Database::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "qsrv: database: %s\n", sqlite3_errmsg(db));
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int at, int64_t value) {
    sqlite3_bind_int64(stmt_, at, value);
    return *this;
  }
  Statement& Bind(int at, std::string_view text) {
    sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // A row came: true; done or failed (said on standard error): false.
  bool Step() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) std::fprintf(stderr, "qsrv: database: %s\n", sqlite3_errmsg(db_));
    return false;
  }
  // Runs a statement that returns no rows; whether it succeeded.
  bool Run() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    std::fprintf(stderr, "qsrv: database: %s\n", sqlite3_errmsg(db_));
    return false;
  }
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : "";
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

namespace {

constexpr const char* kSchema = R"sql(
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

// The steps from one version of the schema to the next, in order: each brings a database of
// the version before it to its own.
struct SchemaStep {
  int version;
  const char* sql;
};
constexpr SchemaStep kSchemaSteps[] = {
    {1, kSchema},
    // The engine's analyses of finished games, one a game, gone with the game.
    {2, R"sql(
CREATE TABLE analyses (
  game_id INTEGER PRIMARY KEY REFERENCES games (id) ON DELETE CASCADE,
  analysis TEXT NOT NULL
);
)sql"},
};
static_assert(std::size(kSchemaSteps) == kSchemaVersion);

int64_t WallSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

// A transaction for several statements: rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    open_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool Commit() {
    if (!open_) return false;
    open_ = false;
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    std::fprintf(stderr, "qsrv: database: %s\n", sqlite3_errmsg(db_));
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace

void Database::Close::operator()(sqlite3* db) const {
  sqlite3_close(db);
}

Database::Database(Key, sqlite3* db) : db_(db) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(const std::string& path, std::string& error) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &raw,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
      nullptr);
  // Owned at once, so that the handle is closed on every way out.
  auto db = raw ? std::make_unique<Database>(Key(), raw) : nullptr;
  if (rc != SQLITE_OK) {
    error = path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return nullptr;
  }
  // A backup (sqlite3's .backup) may hold the file for a moment.
  sqlite3_busy_timeout(raw, 2000);
  if (!db->CreateOrCheckSchema(error)) {
    error = path + ": " + error;
    return nullptr;
  }
  return db;
}

std::unique_ptr<Database> Database::InMemory() {
  std::string error;
  auto db = Open(":memory:", error);
  if (!db) {
    std::fprintf(stderr, "qsrv: %s\n", error.c_str());
    std::abort();  // SQLite without memory to start with: nothing can go on
  }
  return db;
}

bool Database::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::fprintf(stderr, "qsrv: database: %s\n", message ? message : "error");
  sqlite3_free(message);
  return false;
}

Database::Statement Database::Prepare(const char* sql) {
  return Statement(db_.get(), sql);
}

bool Database::CreateOrCheckSchema(std::string& error) {
  // A write-ahead log: a reader (a backup) does not stop the server, and a commit reaches the
  // file before the next line is read, which a killed process cannot undo.
  sqlite3_exec(db_.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr,
               nullptr, nullptr);
  Transaction transaction(db_.get());
  int version = -1;
  {
    Statement read(db_.get(), "PRAGMA user_version");
    if (read.Step()) version = static_cast<int>(read.Int(0));
  }
  if (version < 0) {
    error = sqlite3_errmsg(db_.get());
    return false;
  }
  if (version > kSchemaVersion) {
    error = "its schema (version " + std::to_string(version) + ") is of a later qsrv";
    return false;
  }
  if (version == kSchemaVersion) return true;
  for (const SchemaStep& step : kSchemaSteps) {
    if (step.version <= version) continue;
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), step.sql, nullptr, nullptr, &message) != SQLITE_OK) {
      error = message ? message : "cannot create the schema";
      sqlite3_free(message);
      return false;
    }
  }
  const std::string set_version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  if (sqlite3_exec(db_.get(), set_version.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      !transaction.Commit()) {
    error = sqlite3_errmsg(db_.get());
    return false;
  }
  return true;
}

std::optional<Account> Database::FindAccount(std::string_view name) {
  Statement find = Prepare("SELECT name, password_hash, rating FROM accounts WHERE name = ?");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  return Account{find.Text(0), find.Text(1), static_cast<int>(find.Int(2))};
}

bool Database::SetPassword(std::string_view name, std::string_view hash, int rating) {
  Statement set = Prepare(
      "INSERT INTO accounts (name, password_hash, rating, created_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (name) DO UPDATE SET password_hash = excluded.password_hash");
  return set.Bind(1, name).Bind(2, hash).Bind(3, rating).Bind(4, WallSeconds()).Run();
}

int64_t Database::AddLiveGame(const GameRecord& game) {
  Statement add = Prepare(
      "INSERT INTO games (status, red, black, engine_level, engine_side, base_ms, increment_ms, "
      "moves, red_ms, black_ms, started_at, updated_at) "
      "VALUES ('live', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  const int64_t now = WallSeconds();
  add.Bind(1, game.red)
      .Bind(2, game.black)
      .Bind(3, game.engine_level)
      .Bind(4, game.engine_side == Side::kRed ? "red" : "black")
      .Bind(5, game.base_ms)
      .Bind(6, game.increment_ms)
      .Bind(7, MovesText(game.moves))
      .Bind(8, game.red_ms)
      .Bind(9, game.black_ms)
      .Bind(10, now)
      .Bind(11, now);
  return add.Run() ? sqlite3_last_insert_rowid(db_.get()) : 0;
}

void Database::UpdateLiveGame(int64_t id, const std::vector<Move>& moves, int64_t red_ms,
                              int64_t black_ms) {
  Statement update =
      Prepare("UPDATE games SET moves = ?, red_ms = ?, black_ms = ?, updated_at = ? WHERE id = ?");
  update.Bind(1, MovesText(moves))
      .Bind(2, red_ms)
      .Bind(3, black_ms)
      .Bind(4, WallSeconds())
      .Bind(5, id)
      .Run();
}

void Database::Adjourn(int64_t id, const std::vector<Move>& moves, int64_t red_ms,
                       int64_t black_ms) {
  Statement adjourn = Prepare(
      "UPDATE games SET status = 'adjourned', moves = ?, red_ms = ?, black_ms = ?, "
      "updated_at = ?, changed = (SELECT MAX(changed) + 1 FROM games) WHERE id = ?");
  adjourn.Bind(1, MovesText(moves))
      .Bind(2, red_ms)
      .Bind(3, black_ms)
      .Bind(4, WallSeconds())
      .Bind(5, id)
      .Run();
}

int Database::AdjournLiveGames() {
  Statement adjourn = Prepare(
      "UPDATE games SET status = 'adjourned', changed = (SELECT MAX(changed) + 1 FROM games) "
      "WHERE status = 'live'");
  return adjourn.Run() ? sqlite3_changes(db_.get()) : 0;
}

std::vector<GameRecord> Database::AdjournedGamesOf(std::string_view name) {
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
    game.moves = MovesFromText(find.Text(7));
    game.red_ms = find.Int(8);
    game.black_ms = find.Int(9);
  }
  return games;
}

void Database::MakeLive(int64_t id) {
  Statement live = Prepare("UPDATE games SET status = 'live', updated_at = ? WHERE id = ?");
  live.Bind(1, WallSeconds()).Bind(2, id).Run();
}

void Database::Finish(int64_t id, const std::vector<Move>& moves, std::string_view event,
                      std::string_view result, const std::vector<RatingChange>& ratings) {
  Transaction transaction(db_.get());
  if (moves.empty()) {
    Prepare("DELETE FROM games WHERE id = ?").Bind(1, id).Run();
  } else {
    Statement finish = Prepare(
        "UPDATE games SET status = 'finished', moves = ?, event = ?, result = ?, updated_at = ?, "
        "changed = (SELECT MAX(changed) + 1 FROM games) WHERE id = ?");
    finish.Bind(1, MovesText(moves))
        .Bind(2, event)
        .Bind(3, result)
        .Bind(4, WallSeconds())
        .Bind(5, id)
        .Run();
  }
  for (const RatingChange& change : ratings)
    Prepare("UPDATE accounts SET rating = ? WHERE name = ?")
        .Bind(1, change.rating)
        .Bind(2, change.name)
        .Run();
  transaction.Commit();
}

int Database::CountFinished() {
  Statement count = Prepare("SELECT COUNT(*) FROM games WHERE status = 'finished'");
  return count.Step() ? static_cast<int>(count.Int(0)) : 0;
}

std::vector<StoredGame> Database::FinishedGames(int offset, int count) {
  Statement list = Prepare(
      "SELECT event, red, black, moves, result, id FROM games WHERE status = 'finished' "
      "ORDER BY changed DESC, id DESC LIMIT ? OFFSET ?");
  list.Bind(1, count).Bind(2, offset);
  std::vector<StoredGame> games;
  while (list.Step())
    games.push_back({list.Text(0), list.Text(1), list.Text(2), MovesFromText(list.Text(3)),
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
  Statement newer = Prepare(
      "SELECT COUNT(*) FROM games WHERE status = 'finished' AND (changed > ?1 OR "
      "(changed = ?1 AND id > ?2))");
  newer.Bind(1, changed).Bind(2, id);
  return newer.Step() ? std::optional<int>(static_cast<int>(newer.Int(0))) : std::nullopt;
}

std::optional<std::string> Database::FindAnalysis(int64_t game_id) {
  Statement find = Prepare("SELECT analysis FROM analyses WHERE game_id = ?");
  find.Bind(1, game_id);
  if (!find.Step()) return std::nullopt;
  return find.Text(0);
}

void Database::KeepAnalysis(int64_t game_id, std::string_view text) {
  Prepare("INSERT OR REPLACE INTO analyses (game_id, analysis) VALUES (?, ?)")
      .Bind(1, game_id)
      .Bind(2, text)
      .Run();
}

std::string MovesText(const std::vector<Move>& moves) {
  std::string text;
  for (const Move move : moves) {
    if (!text.empty()) text += ' ';
    text += MoveText(move);
  }
  return text;
}

std::vector<Move> MovesFromText(std::string_view text) {
  std::vector<Move> moves;
  Position pos = Position::Initial();
  for (const std::string& word : base::Words(text)) {
    const auto move = ParseMoveText(word);
    if (!move || !pos.IsLegal(*move)) break;
    UndoInfo undo;
    pos.Make(*move, undo);
    moves.push_back(*move);
  }
  return moves;
}

}  // namespace qsrv
