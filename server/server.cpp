#include "server/server.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "server/adjourn.h"
#include "server/analysis_commands.h"
#include "server/club_members.h"
#include "server/commands.h"
#include "server/info_commands.h"
#include "server/login.h"
#include "server/server_games.h"
#include "server/server_state.h"
#include "server/shown_game.h"
#include "server/store/database.h"
#include "server/text.h"

namespace qsrv {
namespace {

void Prompt(User& user) {
  // A user whose password is being hashed gets its prompt after the answer.
  if (user.Held()) return;
  user.wants_prompt = false;
  user.MarkReady();
  if (!user.logged_in || user.closing) return;
  if (user.new_password) {
    if (user.at_prompt) user.out += "\r\n";
    user.out += kCurrentPasswordPrompt;
    user.at_prompt = true;
    return;
  }
  switch (user.mode) {
    case Mode::kVerbose:
      if (user.at_prompt) user.out += "\r\n";
      user.out += kPrompt;
      user.at_prompt = true;
      break;
    case Mode::kClient:
      if (user.at_prompt) user.out += "\r\n";
      user.out += kPrompt;
      user.out += "\r\n";
      user.at_prompt = false;
      break;
    case Mode::kQuiet:
      break;
  }
}

// When a connection that has not logged in is let go; none once it has, or without a limit.
// The time its password waits for the worker is not its own: none while it waits, and the
// limit is moved on by what it waited.
std::optional<int64_t> LoginDeadline(const ServerCore& core, const User& user) {
  if (user.logged_in || core.options.login_ms <= 0 || user.hashing) return std::nullopt;
  return user.connected_ms + user.hashing_waited_ms + core.options.login_ms;
}

// The users that hold a place: not those on their way out.
int UsersHere(const ServerCore& core) {
  return static_cast<int>(core.users.size() - core.roster.closing);
}

// When the server is full, the connection that has waited longest without logging in makes
// room for a new one, so that connections which never log in cannot keep everyone out; false
// when every place is a logged-in user's.
bool MakeRoom(ServerCore& core) {
  User* oldest = nullptr;
  for (auto& [id, user] : core.users)
    if (!user->logged_in && !user->closing &&
        (!oldest || user->connected_ms < oldest->connected_ms))
      oldest = user.get();
  if (!oldest) return false;
  Send(*oldest, "The server is full and you have not logged in; the connection is closed.");
  Close(*oldest);
  core.passwords.Forget(oldest->id);
  return true;
}

// When a logged-in user who sends nothing is let go; none while it plays, or without a limit.
std::optional<int64_t> IdleDeadline(const ServerCore& core, const User& user) {
  if (!user.logged_in || user.playing || core.options.idle_ms <= 0) return std::nullopt;
  return user.active_ms + core.options.idle_ms;
}

// Only a user with news can want a prompt: those the loop has not yet taken.
void FlushPrompts(ServerCore& core) {
  for (size_t i = 0; i < core.roster.ready.size(); ++i)
    if (User* user = core.Find(core.roster.ready[i]); user && user->wants_prompt) Prompt(*user);
}

// The user's next deadline (login, idle, the wait after a wrong password), if it has one.
std::optional<int64_t> NextDeadline(const ServerCore& core, const User& user, int64_t now) {
  std::optional<int64_t> next = LoginDeadline(core, user);
  // A player is not idle: looked at again a whole idle time on.
  const std::optional<int64_t> idle = user.playing && core.options.idle_ms > 0
                                          ? now + core.options.idle_ms
                                          : IdleDeadline(core, user);
  if (idle && (!next || *idle < *next)) next = idle;
  if (user.held_until_ms && (!next || user.held_until_ms < *next)) next = user.held_until_ms;
  return next;
}

// The deadlines due by now of the users whose timers have come.
void TimeUsersOut(ServerCore& core, int64_t now) {
  while (!core.user_timers.empty() && core.user_timers.top().first <= now) {
    const UserId id = core.user_timers.top().second;
    core.user_timers.pop();
    User* user = core.Find(id);
    if (!user || user->closing) continue;
    EndPasswordWait(*user, now);
    // The time a game takes is not idle time: it counts from the game's end.
    if (user->playing) user->active_ms = now;
    if (user->closing) continue;
    if (const auto deadline = LoginDeadline(core, *user); deadline && now >= *deadline) {
      Send(*user, "No name was given within " + std::to_string(core.options.login_ms / 1000) +
                      " seconds; the connection is closed.");
      Close(*user);
    } else if (const auto idle = IdleDeadline(core, *user); idle && now >= *idle) {
      Send(*user, "Nothing came from you for " + std::to_string(core.options.idle_ms / 1000) +
                      " seconds; the connection is closed.");
      Close(*user);
    } else if (const auto next = NextDeadline(core, *user, now)) {
      core.WakeAt(std::max(*next, now + 1), id);
    }
  }
}

void HandleLine(ServerCore& core, User& user, const InputLine& line) {
  bool ask_login = true;
  if (line.too_long) {
    Send(user, "That line is longer than 255 characters; it was not read.");
  } else if (line.binary) {
    Send(user, "That line holds control characters; it was not read.");
  } else if (const auto character = FirstUtf8Character(line.text)) {
    Send(user, "That line was not read: \"" + std::string(*character) +
                   "\" is UTF-8, and the client shows the PC character set, where it would be "
                   "other characters.");
  } else if (!user.logged_in) {
    ask_login = LoginLine(core, user, line.text);
  } else if (user.new_password) {
    CurrentPasswordLine(core, user, line.text);
  } else if (const std::string_view command = base::Trim(line.text); !command.empty()) {
    RunCommand(core, user, command);
  }
  user.wants_prompt = true;
  if (ask_login && !user.logged_in && !user.closing && !user.Held()) AskLogin(user);
}

}  // namespace

Server::Server(ServerOptions options, std::vector<StoredGame> stored, NowFn now,
               EngineService& engine, Database* db, std::function<void()> wake)
    : own_db_(db ? nullptr : Database::InMemory()),
      core_(std::make_unique<ServerCore>(options, std::move(stored), std::move(now), engine,
                                         db ? *db : *own_db_, std::move(wake))) {
  // Should this fail, the games stay live and are adjourned at the next start.
  (void)core_->Read().AdjournLiveGames();
  const int exhibitions =
      std::min<int>(core_->options.exhibitions, static_cast<int>(core_->stored.size()));
  for (int i = 0; i < exhibitions; ++i) StartExhibition(*core_);
}

Server::~Server() {
  for (auto& [number, game] : core_->games)
    if (game->search_ticket) core_->engine.Cancel(game->search_ticket);
  for (const auto& [user, analysis] : core_->analyses)
    if (analysis.ticket) core_->engine.Cancel(analysis.ticket);
}

UserId Server::Connect(std::optional<std::string> name, std::string address) {
  auto owned = std::make_unique<User>();
  User& user = *owned;
  user.id = core_->next_user++;
  user.connected_ms = user.active_ms = core_->now();
  user.address = std::move(address);
  user.roster = &core_->roster;
  user.MarkReady();
  const bool full = UsersHere(*core_) >= core_->options.max_users && !MakeRoom(*core_);
  core_->users.emplace(user.id, std::move(owned));
  core_->users_by_id.emplace(user.id, &user);
  if (const auto deadline = LoginDeadline(*core_, user)) core_->WakeAt(*deadline, user.id);
  if (full) {
    Send(user, "Sorry, the server is full.");
    Close(user);
  } else if (name) {
    GiveName(*core_, user, *name);
    if (!user.logged_in) AskLogin(user);
    FlushPrompts(*core_);
  } else {
    AskLogin(user);
  }
  return user.id;
}

void Server::Receive(UserId id, std::string_view bytes) {
  User* user = core_->Find(id);
  // A closing user's bytes are read only to see the connection end.
  if (!user || user->closing) return;
  user->MarkReady();
  if (!bytes.empty()) user->active_ms = core_->now();
  for (InputLine& line : user->reader.Feed(bytes)) user->waiting.push_back(std::move(line));
  while (!user->waiting.empty() && user->out.size() < kOutputPause && !user->Held()) {
    const InputLine line = std::move(user->waiting.front());
    user->waiting.pop_front();
    HandleLine(*core_, *user, line);
    TakePasswordResults(*core_);
    FlushPrompts(*core_);
    if (user->closing) user->waiting.clear();
  }
}

bool Server::HasWaitingLines(UserId id) const {
  const User* user = core_->Find(id);
  return user && !user->closing && !user->waiting.empty();
}

bool Server::HasLinesToRun(UserId id) const {
  const User* user = core_->Find(id);
  return user && !user->waiting.empty() && !user->Held();
}

void Server::Disconnect(UserId id) {
  User* user = core_->Find(id);
  if (!user) return;
  // Before the lines that would have told its client, which it no longer hears.
  KeepShownGame(*core_, *user);
  if (LiveGame* game = core_->FindGame(user->playing)) AwaitReturn(*core_, *game, *user);
  StopObserving(*core_, *user);
  LeaveClub(*core_, *user);
  std::erase_if(core_->challenges, [id](const Challenge& c) { return c.from == id || c.to == id; });
  core_->passwords.Forget(id);
  core_->saves.holds.Forget(id);
  StopAnalysis(*core_, id);
  if (user->closing) --core_->roster.closing;
  if (const auto named = core_->users_by_name.find(base::Lower(user->name));
      user->logged_in && named != core_->users_by_name.end() && named->second == user)
    core_->users_by_name.erase(named);
  core_->users_by_id.erase(id);
  core_->users.erase(id);
  FlushPrompts(*core_);
}

void Server::Tick() {
  TakeEngineResults(*core_);
  core_->saves.writer.TakeResults();
  // Output that waited for its writes goes now: the loop looks only at the users named ready.
  for (UserId id : core_->saves.holds.Released(core_->saves.writer.Done()))
    if (User* user = core_->Find(id)) user->MarkReady();
  for (const base::Error& error : core_->saves.writer.TakeReadErrors())
    std::fprintf(stderr, "qsrv: database: %s\n", error.message.c_str());
  const int64_t now = core_->now();
  TakePasswordResults(*core_);
  AdjournOverdue(*core_, now);
  TimeUsersOut(*core_, now);
  std::vector<int> flagged;
  // A game waiting for its player stands still.
  for (auto& [number, game] : core_->games)
    if (!game->absence && game->play.CheckFlag(now)) flagged.push_back(number);
  for (int number : flagged)
    if (LiveGame* game = core_->FindGame(number)) FinishGame(*core_, *game);
  PlayExhibitions(*core_, now);
  FlushPrompts(*core_);
}

void Server::Shutdown() {
  for (auto& [id, user] : core_->users) Send(*user, "The server is shutting down.");
  AdjournAll(*core_);
  // What the players are told of their games' records goes with the rest.
  SettleWrites();
  for (auto& [id, user] : core_->users) Close(*user);
}

std::vector<UserId> Server::TakeReady() {
  std::vector<UserId> ready;
  ready.swap(core_->roster.ready);
  for (UserId id : ready)
    if (User* user = core_->Find(id)) user->ready = false;
  return ready;
}

void Server::SettleWrites() {
  core_->saves.writer.Settled();
}

std::string Server::TakeOutput(UserId id) {
  User* user = core_->Find(id);
  if (!user) return {};
  return core_->saves.TakeOutput(id, user->out);
}

void Server::MeasureUnsentWith(std::function<size_t(UserId)> unsent) {
  core_->unsent = std::move(unsent);
}

bool Server::Closing(UserId id) const {
  const User* user = core_->Find(id);
  return !user || user->closing;
}

int64_t Server::MsUntilNextEvent() const {
  const int64_t now = core_->now();
  int64_t wait = 1000;
  if (!core_->user_timers.empty()) wait = std::min(wait, core_->user_timers.top().first - now);
  if (const auto adjournment = NextAdjournment(*core_)) wait = std::min(wait, *adjournment - now);
  // The password worker has no way to wake the loop: it is looked at often while it works.
  if (core_->passwords.Busy()) wait = std::min<int64_t>(wait, 5);
  for (const auto& [number, game] : core_->games) {
    if (game->opponent == Opponent::kExhibition) wait = std::min(wait, game->next_move_ms - now);
    // A little past the flag, so that the clock has run out when Tick looks.
    if (!game->absence) wait = std::min(wait, game->play.MsUntilFlag(now) + 1);
  }
  return std::max<int64_t>(wait, 0);
}

}  // namespace qsrv
