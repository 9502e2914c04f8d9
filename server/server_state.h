// What the server keeps of each user and each game in progress, and the few operations on
// them that every part of the server uses: finding users and games, and sending lines. Shared
// by the server's modules (connections, commands, games) and nothing else.
#pragma once

#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/analysis_report.h"
#include "server/engine/engine_service.h"
#include "server/lines.h"
#include "server/net/line_reader.h"
#include "server/rules/game.h"
#include "server/rules/pgn.h"
#include "server/saves.h"
#include "server/server_options.h"
#include "server/store/database.h"
#include "server/store/password_worker.h"

namespace qsrv {

// What a client shows when nothing is known of it: the server has started since it last saw the
// name.
constexpr int kUnknownGame = -1;

// How a user's prompt is sent: verbose ends it without a line end, for a person; client mode
// sends it as a line of its own, for a program; quiet sends none.
enum class Mode { kVerbose, kClient, kQuiet };
// Who plays a game's sides besides users: nobody, the engine, or a stored game replayed.
enum class Opponent { kUser, kEngine, kExhibition };

// Where a connection that has not logged in stands: asked for a name, or for the password of
// the registered name it gave.
enum class LoginStep { kName, kPassword };

// The terms of a user's last game against another user, for a rematch.
struct LastGame {
  std::string opponent;
  Side side = Side::kRed;  // the side this user played
  int64_t base_ms = 0;
  int64_t increment_ms = 0;
  bool rated = true;
};

// A game whose other player's line dropped and did not come back in time: adjourned, and the
// player left in it may claim it (win it, or end it drawn) while the other stays away.
struct Claimable {
  int64_t record_id = 0;
  GameHeader header;       // as it was in play: the number, the names
  Side side = Side::kRed;  // the claimer's
  bool rated = false;
};

// What the connections' loop is to look at, so that a pass of it touches only the users with
// something new and idle ones cost nothing: who has output, a prompt, lines to run or is
// closing, each once in the order it came to; and how many users are on their way out.
struct Roster {
  std::vector<UserId> ready;
  size_t closing = 0;
};

// One connection and the person or program behind it.
struct User {
  UserId id = 0;
  std::string name;
  std::string address;  // the peer's IP address; empty for standard input
  bool logged_in = false;
  bool registered = false;
  int rating = 0;  // the registered name's; the guests' rating otherwise
  bool closing = false;
  Mode mode = Mode::kVerbose;
  LoginStep login_step = LoginStep::kName;
  Account account;  // the registered name given, while its password is asked
  int wrong_passwords = 0;
  // After a wrong password nothing of this user's is carried out until then; 0 for no wait.
  int64_t held_until_ms = 0;
  // A password of this user's is being checked or hashed; its lines wait meanwhile.
  bool hashing = false;
  // Writes whose results this user is to hear first (a game's end, a claim, a ban): its lines
  // and its prompt wait for them.
  int awaiting_writes = 0;
  // Since when the password worker has had this user's job; the wait is not login time.
  int64_t hashing_since_ms = 0;
  // Time spent waiting for the password worker, added to the login time limit.
  int64_t hashing_waited_ms = 0;
  // A registered user's "password NEW" waits for the current password, asked next.
  std::optional<std::string> new_password;
  // A "set client on" (or the like) sent before the user was in, applied once it is.
  std::optional<Mode> mode_after_login;
  // A verbose prompt (or "login: ") was the last thing sent, without a line end: the next
  // output starts a line first so that nothing is read as part of the prompt.
  bool at_prompt = false;
  bool wants_prompt = false;
  int64_t connected_ms = 0;
  int64_t active_ms = 0;  // when it last sent something, or last played
  LineReader reader;
  std::deque<InputLine> waiting;  // read, and held back while output piles up
  std::string out;
  int playing = 0;    // game number, 0 for none
  int observing = 0;  // game number, 0 for none
  // The game its client shows, by the lines sent in client mode (shown_game.h): 0 for none,
  // kUnknownGame when the server has not seen the name's last connection.
  int shown_game = 0;
  // The game its client is expected to give up with the next line it sends, with the count of
  // lines run when it was shown another; 0 for none.
  int given_up = 0;
  uint64_t given_up_after = 0;
  uint64_t lines_run = 0;  // commands and moves carried out
  int rated_games = 0;     // the registered name's, for a provisional rating
  // Given by the server's options to registered names only, never by anything typed.
  bool admin = false;
  bool hears_seeks = true;
  std::set<std::string> ignoring;  // names in lower case
  std::optional<LastGame> last_game;
  // Offered to this connection only: it goes with it.
  std::optional<Claimable> claimable;

  // Where its news goes; none for a user not (yet) the server's.
  Roster* roster = nullptr;
  bool ready = false;  // listed in the roster's ready ones

  // Nothing of this user's is carried out for now.
  bool Held() const { return held_until_ms || hashing || awaiting_writes > 0; }
  // The loop is to look at this user: its output, prompt, waiting lines or closing changed.
  void MarkReady() {
    if (ready || !roster) return;
    ready = true;
    roster->ready.push_back(id);
  }
};

// Nothing more of the user's is carried out: it is sent what is left, then let go.
void Close(User& user);

// A player whose connection dropped: the game stands still, its clocks as they were, until
// the player logs in again or the time is up and the game is adjourned.
struct Absence {
  Side side = Side::kRed;
  std::string name;
  std::string address;  // a guest's name is kept for this address meanwhile
  int64_t until_ms = 0;
  int64_t red_ms = 0;
  int64_t black_ms = 0;
};

// A game in progress with everyone it concerns: its players, its observers, the engine's
// search for it, a draw offer, and for an exhibition the stored game it replays.
struct LiveGame {
  LiveGame(int number, int64_t base_ms, int64_t increment_ms, int64_t now_ms)
      : number(number), base_ms(base_ms), play(base_ms, increment_ms, now_ms) {
    header.number = number;
  }

  int number;
  int64_t base_ms;  // the terms it started with
  GameHeader header;
  Game play;  // the position, the moves and the clocks
  Opponent opponent = Opponent::kUser;
  UserId red_user = 0;  // 0 when that side is the engine or an exhibition player
  UserId black_user = 0;
  int engine_level = 0;
  Side engine_side = Side::kBlack;
  uint64_t search_ticket = 0;  // the search running for this game, 0 for none
  // The outside engine let this game down once: the built-in engine plays the rest of it.
  bool outside_engine_failed = false;
  // The player has been told which outside engine plays here.
  bool engine_named = false;
  std::vector<UserId> observers;
  std::optional<Side> draw_offer;
  // A takeback or an abort asked for by one side; it stands while the moves are as they were.
  struct Request {
    Side side = Side::kRed;
    size_t plies = 0;
  };
  std::optional<Request> takeback_request;
  std::optional<Request> abort_request;
  // Both clocks as they stood when the position after that many moves came up, for takebacks.
  std::map<size_t, std::pair<int64_t, int64_t>> clocks_at;
  // The game's record in the database, written at every move; 0 for an exhibition.
  int64_t record_id = 0;
  // Between two registered names: their ratings change with the result.
  bool rated = false;
  std::optional<Absence> absence;
  // Exhibitions: the stored game being replayed and when its next move is due.
  size_t stored_index = 0;
  int64_t next_move_ms = 0;

  UserId UserOf(Side side) const { return side == Side::kRed ? red_user : black_user; }
  // The side the user plays here, if any.
  std::optional<Side> SideOf(const User& user) const;
  // The side of a user who plays here, as every user whose `playing` names this game does.
  Side PlayerSide(const User& user) const {
    const std::optional<Side> side = SideOf(user);
    assert(side);
    return *side;
  }
  bool EngineToMove() const {
    return opponent == Opponent::kEngine && !play.Over() && play.ToMove() == engine_side;
  }
};

// A game offered by one user to another and not yet answered; the challenger plays red unless
// it is a rematch. It is rated when both names are registered, unless made casual.
struct Challenge {
  UserId from = 0;
  UserId to = 0;
  int64_t base_ms = 0;
  int64_t increment_ms = 0;
  Side from_side = Side::kRed;
  bool rated = true;
};

// A game offered to anyone; the user who seeks plays red.
struct Seek {
  int number = 0;
  UserId from = 0;
  int64_t base_ms = 0;
  int64_t increment_ms = 0;
  bool rated = true;
};

// A user's analysis of a stored game while the engine works on it, one position at a time:
// the game, the engine asked, the verdicts so far, and the position and history of the next
// search.
struct Analysis {
  int number = 0;  // in the stored games' list
  StoredGame game;
  int collected_index = -1;  // for a collected game, where it is among them
  int page = 1;              // of the report, once it is done
  bool outside = false;      // the outside engine is asked, not the built-in one
  std::string engine;        // the outside engine's name, once it has answered
  std::vector<Verdict> verdicts;
  Position pos;
  std::vector<SeenPosition> history;
  uint64_t ticket = 0;
  int64_t progress_ms = 0;  // when progress was last told
};

// Everything the server holds, with what it was started with; one per Server.
struct ServerCore {
  ServerCore(ServerOptions options, std::vector<StoredGame> stored, NowFn now,
             EngineService& engine, Database& db, std::function<void()> wake)
      : options(options),
        stored(std::move(stored)),
        collected(this->stored.size()),
        now(std::move(now)),
        engine(engine),
        saves(db, std::move(wake)),
        passwords(this->options.password_cost, this->options.login_workers) {}

  User* Find(UserId id);
  // Logged-in users only, the name in any case.
  User* FindByName(std::string_view name);
  // The user is in, under its name, and found by it.
  void NameUser(User& user, std::string name);
  // The user's login, idle or password time will be up then, or later: it is looked at again.
  void WakeAt(int64_t when_ms, UserId id) { user_timers.emplace(when_ms, id); }
  LiveGame* FindGame(int number);
  // Both players who are here and every observer.
  std::vector<User*> Audience(const LiveGame& game);
  // To both players and every observer.
  void Broadcast(LiveGame& game, std::string_view line);

  // The game waiting for this name to come back, if any.
  LiveGame* GameAwaiting(std::string_view name);
  // The database, every write asked for done: for reads, which must see them.
  Database& Read() { return saves.writer.Settled(); }

  ServerOptions options;
  // The collected games; those played here are in the database.
  std::vector<StoredGame> stored;
  size_t collected;
  NowFn now;
  EngineService& engine;
  // How much of a user's output, already taken, its connection has not yet sent.
  std::function<size_t(UserId)> unsent = [](UserId) { return size_t{0}; };
  Saves saves;  // the writes to the database
  PasswordWorker passwords;
  // In the order they came, for the listings; found by id and by name through the indexes.
  std::map<UserId, std::unique_ptr<User>> users;
  std::unordered_map<UserId, User*> users_by_id;
  std::unordered_map<std::string, User*> users_by_name;  // logged in, the name in lower case
  Roster roster;
  // When users' deadlines may be due, soonest first; an entry may be stale, and is then passed
  // over or put back for the real deadline.
  std::priority_queue<std::pair<int64_t, UserId>, std::vector<std::pair<int64_t, UserId>>,
                      std::greater<>>
      user_timers;
  std::map<int, std::unique_ptr<LiveGame>> games;
  std::vector<Challenge> challenges;
  // What the clients of users who left showed, by their names in lower case (shown_game.h).
  std::map<std::string, int> shown_games;
  // The observers of the games adjourned in this run, by the games' records: who comes back
  // with the game.
  std::map<int64_t, std::vector<std::string>> adjourned_observers;
  std::vector<Seek> seeks;  // at most one a user, in the order made
  int next_seek = 1;
  std::set<std::string> muted;          // names in lower case, for this run
  std::map<UserId, Analysis> analyses;  // running, one a user
  // Analyses of collected games, which have no row in the database, by their index.
  std::map<int, KeptAnalysis> collected_analyses;
  UserId next_user = 1;
  int next_game = 1;
  uint64_t next_ticket = 1;
  size_t next_exhibition = 0;
};

// Queues a line for the user, in pieces when the client could not read it whole, and asks
// for a prompt after it.
void Send(User& user, std::string_view line);
// Queues a line of a listing: as it is, or for a client in rows of its pane, each further row
// indented by `indent` to stand under the entry's text.
void SendListed(User& user, std::string_view line, size_t indent);

// Queues a line that one user sends another (a tell, a challenge), unless the receiver has
// more than kMaxUnsentForOthers not yet sent: then the sender is told that the receiver is not
// reading and that its `what` was not sent, and the answer is false.
bool SendFromUser(ServerCore& core, User& from, User& to, std::string_view line,
                  std::string_view what);

// Stored games listed in one answer to "stored": a page fits a terminal's screen.
constexpr int kStoredPerPage = 20;

constexpr int kEngineLevels = 5;
constexpr int64_t kEngineTimeMs[kEngineLevels] = {100, 300, 700, 1500, 3000};
constexpr int kEngineRating[kEngineLevels] = {1200, 1400, 1600, 1800, 2000};
constexpr int kUserRating = 1500;
constexpr int kDefaultLevel = 2;

}  // namespace qsrv
