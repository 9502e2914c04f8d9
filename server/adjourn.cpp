/*
 * Moves games between play and the database. A dropped connection puts an Absence on the game and
 * holds its clocks; ComeBack clears it, or AdjournOverdue ends the wait when its time is up.
 * AdjournGame is the common way out: it saves moves and clocks, tells those concerned and drops
 * the game. ResumeGame goes the other way, replaying a record's moves into a new LiveGame and then
 * setting its clocks. core.adjourned_observers, keyed by record id, carries the watchers' names
 * from AdjournGame to BringBackObservers.
 */
#include "server/adjourn.h"

#include <algorithm>

#include "base/text.h"
#include "server/game_record.h"
#include "server/server_games.h"
#include "server/text.h"

namespace qsrv {
namespace {

// Ticket 0 means that no search is running, so a second call does nothing. AwaitReturn relies on
// this when it goes on to AdjournGame, which stops the search too.
void StopSearch(ServerCore& core, LiveGame& game) {
  if (game.search_ticket) core.engine.Cancel(game.search_ticket);
  game.search_ticket = 0;
}

// To everyone in the game but one user.
void TellOthers(ServerCore& core, LiveGame& game, const User& except, std::string_view line) {
  for (User* user : core.Audience(game))
    if (user != &except) Send(*user, line);
}

// The seconds come from the game's present state, so callers hold or release the clocks before
// asking for the line.
std::string StandingClocksLine(const ServerCore& core, const LiveGame& game, bool stand) {
  const GameState state = StateOf(core, game);
  return ClocksLine(game.header, stand, state.red_seconds, state.black_seconds);
}

// The observers of the adjourned game who are here and watch nothing now watch it again.
void BringBackObservers(ServerCore& core, LiveGame& game) {
  const auto it = core.adjourned_observers.find(game.record_id);
  if (it == core.adjourned_observers.end()) return;
  // The names are moved out first, because erasing the entry destroys the vector that held them.
  const std::vector<std::string> names = std::move(it->second);
  core.adjourned_observers.erase(it);
  for (const std::string& name : names) {
    User* observer = core.FindByName(name);
    // Someone who has left, or who has since begun to play or watch another game, is passed over
    // and not put back later: the entry is already gone.
    if (!observer || observer->playing || observer->observing) continue;
    game.observers.push_back(observer->id);
    observer->observing = game.number;
    SendGame(core, *observer, game, true);
  }
}

// Names are compared without regard to case. A name that is neither player's gives red, so callers
// pass one of the two.
std::string OpponentOf(const GameRecord& record, std::string_view name) {
  return base::Lower(record.red) == base::Lower(name) ? record.black : record.red;
}

// The user's opponent did not come back in time to the game, now adjourned: the user may
// claim it.
void OfferClaim(User& user, const Claimable& claim) {
  // claim.side is the side of the player who waited, so the other name is that of the absent one.
  const std::string& other = claim.side == Side::kRed ? claim.header.black : claim.header.red;
  user.claimable = claim;
  Send(user, other +
                 " has not come back: type \"claim\" to win the game, \"draw\" to end it "
                 "drawn, or nothing to keep it adjourned.");
}

}  // namespace

// Side and clocks are read before the player's slot is cleared and the game held. The slot is set
// to 0 while the name goes into the Absence, by which the returning player is known.
void AwaitReturn(ServerCore& core, LiveGame& game, User& user) {
  const Side side = game.PlayerSide(user);
  const auto [red_ms, black_ms] = RecordClocks(core, game);
  (side == Side::kRed ? game.red_user : game.black_user) = 0;
  user.playing = 0;
  StopSearch(core, game);
  game.draw_offer.reset();
  game.play.Hold(core.now());
  // With both players gone there is nobody to wait with.
  if (core.options.reconnect_ms <= 0 || game.absence) {
    AdjournGame(core, game);
    return;
  }
  // The deadline is an absolute time: with reconnect_ms 60000 and now 5000, until_ms is 65000, and
  // the players are told 60 seconds.
  game.absence = Absence{.side = side,
                         .name = user.name,
                         .address = user.address,
                         .until_ms = core.now() + core.options.reconnect_ms,
                         .red_ms = red_ms,
                         .black_ms = black_ms};
  core.Broadcast(game, user.name + " has lost the connection; the game waits " +
                           std::to_string(core.options.reconnect_ms / 1000) +
                           " seconds for them to log in again.");
  core.Broadcast(game, StandingClocksLine(core, game, true));
}

// The game must have an absence, which is read without a check. It is copied before the reset,
// since its side and clocks are still needed below.
void ComeBack(ServerCore& core, LiveGame& game, User& user) {
  const Absence absence = *game.absence;
  game.absence.reset();
  (absence.side == Side::kRed ? game.red_user : game.black_user) = user.id;
  user.playing = game.number;
  // The clocks stood still while the player was away.
  game.play.SetClocks(absence.red_ms, absence.black_ms, core.now());
  // Released after the clocks are set, so that play goes on from the stored times.
  game.play.Release(core.now());
  SendGame(core, user, game, false);
  TellOthers(core, game, user, user.name + " is back.");
  TellOthers(core, game, user, StandingClocksLine(core, game, false));
  // AwaitReturn cancelled any search under way, so an engine whose turn it is has to be started
  // again.
  EngineMoveIfDue(core, game);
}

// The order matters: the clocks are read before the result stops them, and the names of players
// and observers are gathered before DropGame. `game` must not be used after the call.
void AdjournGame(ServerCore& core, LiveGame& game) {
  StopSearch(core, game);
  // A game without a record id has nothing to update in the database; its players and observers
  // are still told and the game is dropped.
  if (game.record_id) {
    const std::pair<int64_t, int64_t> clocks = RecordClocks(core, game);
    // The lambda holds copies of the id, moves and clocks, not a reference to the game, which is
    // dropped at the end of this function.
    SaveGameEnd(core, game, [id = game.record_id, moves = game.play.Moves(), clocks](Database& db) {
      return db.Adjourn(id, moves, clocks.first, clocks.second);
    });
  }
  // The result closes every board of the game, and stops its clocks.
  BroadcastResult(core, game, kAdjournedResult);
  for (Side side : {Side::kRed, Side::kBlack})
    if (User* player = core.Find(game.UserOf(side)))
      Send(*player, "Your game with " + (side == Side::kRed ? game.header.black : game.header.red) +
                        " is adjourned; type \"resume\" to go on with it later.");
  std::vector<std::string> observers;
  for (UserId id : game.observers)
    if (User* observer = core.Find(id)) {
      Send(*observer, ObserveRemovedLine(game.header));
      observers.push_back(observer->name);
    }
  // Names are kept only for a game with a record, since the record id is the key by which a
  // resumed game finds them.
  if (game.record_id && !observers.empty())
    core.adjourned_observers[game.record_id] = std::move(observers);
  DropGame(core, game);
}

void AdjournOverdue(ServerCore& core, int64_t now_ms) {
  // Numbers are collected first because AdjournGame removes games from core.games, which must not
  // change under the loop over it.
  std::vector<int> due;
  for (auto& [number, game] : core.games)
    if (game->absence && now_ms >= game->absence->until_ms) due.push_back(number);
  for (int number : due) {
    LiveGame& game = *core.FindGame(number);
    // The waiting player and the claim are taken while the game exists; the offer is sent after
    // the adjournment, so that it follows the news of it. A game without a record gives no claim.
    User* waiting = core.Find(game.UserOf(Other(game.absence->side)));
    const Claimable claim{game.record_id, game.header, Other(game.absence->side), game.rated};
    AdjournGame(core, game);
    if (waiting && claim.record_id) OfferClaim(*waiting, claim);
  }
}

void AdjournAll(ServerCore& core) {
  // Collected before adjourning for the same reason as in AdjournOverdue.
  std::vector<int> kept;
  for (auto& [number, game] : core.games)
    if (game->opponent != Opponent::kExhibition) kept.push_back(number);
  for (int number : kept) AdjournGame(core, *core.FindGame(number));
}

std::optional<int64_t> NextAdjournment(const ServerCore& core) {
  std::optional<int64_t> next;
  // value_or makes the first deadline its own minimum. With deadlines 9000 and 7000, next becomes
  // 9000, then 7000; with no absent player it stays empty.
  for (const auto& [number, game] : core.games)
    if (game->absence)
      next = std::min(next.value_or(game->absence->until_ms), game->absence->until_ms);
  return next;
}

// `other` is set once a record has been chosen, so it is left untouched on kNoGame. The refusals
// return before the game is handed to StartGame.
ResumeRefusal ResumeGame(ServerCore& core, User& user, std::string_view opponent,
                         std::string& other) {
  std::vector<GameRecord> records = core.Read().AdjournedGamesOf(user.name);
  if (!opponent.empty())
    std::erase_if(records, [&](const GameRecord& record) {
      return base::Lower(OpponentOf(record, user.name)) != base::Lower(opponent);
    });
  if (records.empty()) return ResumeRefusal::kNoGame;
  // The latest game whose other side is free; failing that, why the latest cannot go on.
  const auto free = std::find_if(records.begin(), records.end(), [&](const GameRecord& record) {
    if (record.engine_level) return true;
    const User* them = core.FindByName(OpponentOf(record, user.name));
    return them && !them->playing;
  });
  const GameRecord& record = free == records.end() ? records.front() : *free;
  other = OpponentOf(record, user.name);
  User* them = record.engine_level ? nullptr : core.FindByName(other);
  // An engine game counts as free, so here the latest record is against a user: either here but
  // playing, or not here at all.
  if (free == records.end())
    return them ? ResumeRefusal::kOpponentPlaying : ResumeRefusal::kOpponentAway;

  const auto number = NewGameNumber(core);
  if (!number) return ResumeRefusal::kNoNumber;
  const int64_t now = core.now();
  auto game = std::make_unique<LiveGame>(*number, record.base_ms, record.increment_ms, now);
  // The position is rebuilt by playing the stored moves from the start. A move that is refused, or
  // a game already over after them, means the record cannot be continued.
  for (const Move move : record.moves)
    if (!game->play.Play(move, now)) return ResumeRefusal::kDamaged;
  if (game->play.Over()) return ResumeRefusal::kDamaged;
  // Set after the replay, so that the stored times replace whatever the replayed moves left on the
  // clocks.
  game->play.SetClocks(record.red_ms, record.black_ms, now);
  game->record_id = record.id;
  game->header.red = record.red;
  game->header.black = record.black;
  const bool user_is_red = base::Lower(record.red) == base::Lower(user.name);
  User* red = user_is_red ? &user : them;
  User* black = user_is_red ? them : &user;
  if (record.engine_level) {
    game->opponent = Opponent::kEngine;
    game->engine_level = std::clamp(record.engine_level, 1, kEngineLevels);
    game->engine_side = record.engine_side;
  }
  // A level of 0 marks a game between users; the clamp turns it into 1 to keep the index valid,
  // and the rating then goes unused because both players exist.
  const int engine_rating = kEngineRating[std::clamp(record.engine_level, 1, kEngineLevels) - 1];
  // The engine has no user, so its side keeps id 0 and takes the engine's rating; the null pointer
  // also makes the game unrated.
  game->red_user = red ? red->id : 0;
  game->black_user = black ? black->id : 0;
  game->header.red_rating = red ? red->rating : engine_rating;
  game->header.black_rating = black ? black->rating : engine_rating;
  game->rated = red && black && red->registered && black->registered;
  // Should this fail, the next write says so to the players.
  core.saves.writer.Queue([id = record.id](Database& db) { return db.MakeLive(id); });
  if (them) Send(*them, user.name + " resumes your adjourned game.");
  // StartGame takes ownership and returns the running game, whose number the returning observers
  // need.
  BringBackObservers(core, StartGame(core, std::move(game)));
  return ResumeRefusal::kNone;
}

void TellAdjourned(ServerCore& core, User& user) {
  const size_t count = core.Read().AdjournedGamesOf(user.name).size();
  if (count == 0) return;
  Send(user, count == 1
                 ? std::string("You have an adjourned game; type \"resume\" to go on with it.")
                 : "You have " + std::to_string(count) +
                       " adjourned games; type \"resume\" to go on with one.");
}

}  // namespace qsrv
