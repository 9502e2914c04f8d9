#include "server/server.h"

#include <algorithm>

#include "server/commands.h"
#include "server/info_commands.h"
#include "server/server_games.h"
#include "server/server_state.h"
#include "server/text.h"

namespace qsrv {
namespace {

void Prompt(User& user) {
  user.wants_prompt = false;
  if (!user.logged_in || user.closing) return;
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
std::optional<int64_t> LoginDeadline(const ServerCore& core, const User& user) {
  if (user.logged_in || core.options.login_ms <= 0) return std::nullopt;
  return user.connected_ms + core.options.login_ms;
}

// When a logged-in user who sends nothing is let go; none while it plays, or without a limit.
std::optional<int64_t> IdleDeadline(const ServerCore& core, const User& user) {
  if (!user.logged_in || user.playing || core.options.idle_ms <= 0) return std::nullopt;
  return user.active_ms + core.options.idle_ms;
}

void FlushPrompts(ServerCore& core) {
  for (auto& [id, user] : core.users)
    if (user->wants_prompt) Prompt(*user);
}

void AskLogin(User& user) {
  // Asked again until a name is taken; "login: " stands in for the prompt.
  if (user.at_prompt) user.out += "\r\n";
  user.out += "login: ";
  user.at_prompt = true;
  user.wants_prompt = false;
}

void Greet(User& user) {
  Send(user, "Welcome to qsrv, " + user.name + ".");
  Send(user, "Type \"help\" for the commands; \"play\" starts a game against the engine.");
  user.wants_prompt = true;
}

void Login(ServerCore& core, User& user, std::string_view name) {
  if (!IsValidUserName(name)) {
    Send(user, "A name is 1 to 10 letters, digits or underscores.");
    return;
  }
  if (core.FindByName(name)) {
    Send(user, std::string(name) + " is already here; choose another name.");
    return;
  }
  user.name = std::string(name);
  user.logged_in = true;
  Greet(user);
}

void HandleLine(ServerCore& core, User& user, const InputLine& line) {
  if (line.too_long) {
    Send(user, "That line is longer than 255 characters; it was not read.");
  } else if (line.binary) {
    Send(user, "That line holds control characters; it was not read.");
  } else if (const auto character = FirstUtf8Character(line.text)) {
    Send(user, "That line was not read: \"" + std::string(*character) +
                   "\" is UTF-8, and the client shows the PC character set, where it would be "
                   "other characters.");
  } else if (!user.logged_in) {
    Login(core, user, Trim(line.text));
  } else if (const std::string_view command = Trim(line.text); !command.empty()) {
    RunCommand(core, user, command);
  }
  user.wants_prompt = true;
  if (!user.logged_in && !user.closing) AskLogin(user);
}

}  // namespace

Server::Server(ServerOptions options, std::vector<StoredGame> stored, NowFn now,
               EngineService& engine)
    : core_(std::make_unique<ServerCore>(options, std::move(stored), std::move(now), engine)) {
  const int exhibitions =
      std::min<int>(core_->options.exhibitions, static_cast<int>(core_->stored.size()));
  for (int i = 0; i < exhibitions; ++i) StartExhibition(*core_);
}

Server::~Server() {
  for (auto& [number, game] : core_->games)
    if (game->search_ticket) core_->engine.Cancel(game->search_ticket);
}

UserId Server::Connect(std::optional<std::string> name, std::string address) {
  auto owned = std::make_unique<User>();
  User& user = *owned;
  user.id = core_->next_user++;
  user.connected_ms = user.active_ms = core_->now();
  user.address = std::move(address);
  const bool full = static_cast<int>(core_->users.size()) >= core_->options.max_users;
  core_->users.emplace(user.id, std::move(owned));
  if (full) {
    Send(user, "Sorry, the server is full.");
    user.closing = true;
  } else if (name) {
    Login(*core_, user, *name);
    if (!user.logged_in) AskLogin(user);
    FlushPrompts(*core_);
  } else {
    AskLogin(user);
  }
  return user.id;
}

void Server::Receive(UserId id, std::string_view bytes) {
  User* user = core_->Find(id);
  if (!user || user->closing) return;
  if (!bytes.empty()) user->active_ms = core_->now();
  for (InputLine& line : user->reader.Feed(bytes)) user->waiting.push_back(std::move(line));
  while (!user->waiting.empty() && user->out.size() < kOutputPause) {
    const InputLine line = std::move(user->waiting.front());
    user->waiting.pop_front();
    HandleLine(*core_, *user, line);
    FlushPrompts(*core_);
    if (user->closing) user->waiting.clear();
  }
}

bool Server::HasWaitingLines(UserId id) const {
  const auto it = core_->users.find(id);
  return it != core_->users.end() && !it->second->waiting.empty();
}

void Server::Disconnect(UserId id) {
  User* user = core_->Find(id);
  if (!user) return;
  if (LiveGame* game = core_->FindGame(user->playing)) {
    const Side side = game->PlayerSide(*user);
    // The leaver is no longer there to be told.
    if (side == Side::kRed) game->red_user = 0;
    if (side == Side::kBlack) game->black_user = 0;
    game->play.End(WinFor(Other(side), EndReason::kForfeit), core_->now());
    FinishGame(*core_, *game);
  }
  StopObserving(*core_, *user);
  std::erase_if(core_->challenges, [id](const Challenge& c) { return c.from == id || c.to == id; });
  core_->users.erase(id);
  FlushPrompts(*core_);
}

void Server::Tick() {
  TakeEngineResults(*core_);
  const int64_t now = core_->now();
  for (auto& [id, user] : core_->users) {
    // The time a game takes is not idle time: it counts from the game's end.
    if (user->playing) user->active_ms = now;
    if (user->closing) continue;
    if (const auto deadline = LoginDeadline(*core_, *user); deadline && now >= *deadline) {
      Send(*user, "No name was given within " + std::to_string(core_->options.login_ms / 1000) +
                      " seconds; the connection is closed.");
      user->closing = true;
    } else if (const auto idle = IdleDeadline(*core_, *user); idle && now >= *idle) {
      Send(*user, "Nothing came from you for " + std::to_string(core_->options.idle_ms / 1000) +
                      " seconds; the connection is closed.");
      user->closing = true;
    }
  }
  std::vector<int> flagged;
  for (auto& [number, game] : core_->games)
    if (game->play.CheckFlag(now)) flagged.push_back(number);
  for (int number : flagged)
    if (LiveGame* game = core_->FindGame(number)) FinishGame(*core_, *game);
  PlayExhibitions(*core_, now);
  FlushPrompts(*core_);
}

std::string Server::TakeOutput(UserId id) {
  User* user = core_->Find(id);
  if (!user) return {};
  std::string out;
  out.swap(user->out);
  return out;
}

void Server::MeasureUnsentWith(std::function<size_t(UserId)> unsent) {
  core_->unsent = std::move(unsent);
}

bool Server::Closing(UserId id) const {
  const auto it = core_->users.find(id);
  return it == core_->users.end() || it->second->closing;
}

int64_t Server::MsUntilNextEvent() const {
  const int64_t now = core_->now();
  int64_t wait = 1000;
  for (const auto& [id, user] : core_->users)
    for (const auto deadline : {LoginDeadline(*core_, *user), IdleDeadline(*core_, *user)})
      if (deadline && !user->closing) wait = std::min(wait, *deadline - now);
  for (const auto& [number, game] : core_->games) {
    if (game->opponent == Opponent::kExhibition) wait = std::min(wait, game->next_move_ms - now);
    // A little past the flag, so that the clock has run out when Tick looks.
    wait = std::min(wait, game->play.MsUntilFlag(now) + 1);
  }
  return std::max<int64_t>(wait, 0);
}

}  // namespace qsrv
