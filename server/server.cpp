#include "server/server.h"

#include <cstdlib>

#include "server/notation.h"
#include "server/search.h"
#include "server/server_state.h"
#include "server/text.h"

namespace qsrv {
namespace {

constexpr std::string_view kNoRoomForAGame = "Every game number is in use; try again later.";

constexpr const char* kHelp[] = {
    "Commands:",
    "  who                      the users here",
    "  games                    the games in progress",
    "  play [red|black] [1-5]   a game against the engine (red and level 2 by default)",
    "  match NAME [MIN [INC]]   challenge a user (30 minutes and 10 seconds by default)",
    "  accept NAME, decline NAME",
    "  H2-E2                    a move in your game (h2e2 and H2xE2 as well)",
    "  undo                     take back your last move against the engine",
    "  resign, draw             give up, or offer or accept a draw",
    "  observe N, ob N          watch game N, or stop watching it",
    "  stored, look N           the stored games, and one of them move by move",
    "  set client on|off, set verbose on|off",
    "  tell NAME TEXT",
    "  quit",
};

}  // namespace

Server::Server(ServerOptions options, std::vector<StoredGame> stored, NowFn now,
               EngineService& engine)
    : options_(options), stored_(std::move(stored)), now_(std::move(now)), engine_(engine) {
  const int exhibitions = std::min<int>(options_.exhibitions, static_cast<int>(stored_.size()));
  for (int i = 0; i < exhibitions; ++i) StartExhibition();
}

Server::~Server() {
  for (auto& [number, g] : games_)
    if (g->search_ticket) engine_.Cancel(g->search_ticket);
}

Server::User* Server::Find(UserId id) {
  const auto it = users_.find(id);
  return it == users_.end() ? nullptr : it->second.get();
}

Server::User* Server::FindByName(std::string_view name) {
  const std::string lower = Lower(name);
  for (auto& [id, u] : users_)
    if (u->logged_in && Lower(u->name) == lower) return u.get();
  return nullptr;
}

Server::LiveGame* Server::FindGame(int number) {
  const auto it = games_.find(number);
  return it == games_.end() ? nullptr : it->second.get();
}

void Server::Send(User& u, std::string_view line) {
  if (u.at_prompt) u.out += "\r\n";
  u.at_prompt = false;
  // Text a user chose (a tell, an echoed command) must not become a game line where the
  // client cuts a long line, so the server cuts it first and marks the pieces.
  for (const std::string& piece : CutForClient(line)) {
    u.out += piece;
    u.out += "\r\n";
  }
  u.wants_prompt = true;
}

void Server::Prompt(User& u) {
  u.wants_prompt = false;
  if (!u.logged_in || u.closing) return;
  switch (u.mode) {
    case Mode::kVerbose:
      if (u.at_prompt) u.out += "\r\n";
      u.out += kPrompt;
      u.at_prompt = true;
      break;
    case Mode::kClient:
      if (u.at_prompt) u.out += "\r\n";
      u.out += kPrompt;
      u.out += "\r\n";
      u.at_prompt = false;
      break;
    case Mode::kQuiet:
      break;
  }
}

void Server::FlushPrompts() {
  for (auto& [id, u] : users_)
    if (u->wants_prompt) Prompt(*u);
}

void Server::Broadcast(LiveGame& g, std::string_view line) {
  for (UserId id : {g.red_user, g.black_user})
    if (User* u = Find(id)) Send(*u, line);
  for (UserId id : g.observers)
    if (User* u = Find(id)) Send(*u, line);
}

UserId Server::Connect(std::optional<std::string> name) {
  auto user = std::make_unique<User>();
  User& u = *user;
  u.id = next_user_++;
  const bool full = static_cast<int>(users_.size()) >= options_.max_users;
  users_.emplace(u.id, std::move(user));
  if (full) {
    Send(u, "Sorry, the server is full.");
    u.closing = true;
  } else if (name) {
    Login(u, *name);
    if (!u.logged_in) AskLogin(u);
    FlushPrompts();
  } else {
    AskLogin(u);
  }
  return u.id;
}

void Server::Receive(UserId id, std::string_view bytes) {
  User* u = Find(id);
  if (!u || u->closing) return;
  for (const InputLine& line : u->reader.Feed(bytes)) {
    HandleLine(*u, line);
    FlushPrompts();
    if (u->closing) break;
  }
}

void Server::Disconnect(UserId id) {
  User* u = Find(id);
  if (!u) return;
  if (LiveGame* g = FindGame(u->playing)) {
    const auto side = SideOf(*g, *u);
    // The leaver is no longer there to be told.
    if (side == Side::kRed) g->red_user = 0;
    if (side == Side::kBlack) g->black_user = 0;
    g->game.End(WinFor(Other(*side), EndReason::kForfeit), now_());
    FinishGame(*g);
  }
  StopObserving(*u);
  std::erase_if(challenges_, [id](const Challenge& c) { return c.from == id || c.to == id; });
  users_.erase(id);
  FlushPrompts();
}

void Server::Tick() {
  TakeEngineResults();
  const int64_t now = now_();
  std::vector<int> flagged;
  for (auto& [number, g] : games_)
    if (g->game.CheckFlag(now)) flagged.push_back(number);
  for (int number : flagged)
    if (LiveGame* g = FindGame(number)) FinishGame(*g);
  PlayExhibitions(now);
  FlushPrompts();
}

std::string Server::TakeOutput(UserId id) {
  User* u = Find(id);
  if (!u) return {};
  std::string out;
  out.swap(u->out);
  return out;
}

bool Server::Closing(UserId id) const {
  const auto it = users_.find(id);
  return it == users_.end() || it->second->closing;
}

int64_t Server::MsUntilNextEvent() const {
  const int64_t now = now_();
  int64_t wait = 1000;
  for (const auto& [number, g] : games_) {
    if (g->opponent == Opponent::kExhibition) wait = std::min(wait, g->next_move_ms - now);
    // A little past the flag, so that the clock has run out when Tick looks.
    wait = std::min(wait, g->game.MsUntilFlag(now) + 1);
  }
  return std::max<int64_t>(wait, 0);
}

void Server::HandleLine(User& u, const InputLine& line) {
  if (line.too_long) {
    Send(u, "That line is longer than 255 characters; it was not read.");
  } else if (line.binary) {
    Send(u, "That line holds control characters; it was not read.");
  } else if (!u.logged_in) {
    Login(u, Trim(line.text));
  } else {
    Command(u, Trim(line.text));
  }
  u.wants_prompt = true;
  if (!u.logged_in && !u.closing) AskLogin(u);
}

void Server::AskLogin(User& u) {
  // Asked again until a name is taken; "login: " stands in for the prompt.
  if (u.at_prompt) u.out += "\r\n";
  u.out += "login: ";
  u.at_prompt = true;
  u.wants_prompt = false;
}

void Server::Login(User& u, std::string_view name) {
  if (!IsValidUserName(name)) {
    Send(u, "A name is 1 to 10 letters, digits or underscores.");
    return;
  }
  if (FindByName(name)) {
    Send(u, std::string(name) + " is already here; choose another name.");
    return;
  }
  u.name = std::string(name);
  u.logged_in = true;
  Greet(u);
}

void Server::Greet(User& u) {
  Send(u, "Welcome to qsrv, " + u.name + ".");
  Send(u, "Type \"help\" for the commands; \"play\" starts a game against the engine.");
  u.wants_prompt = true;
}

void Server::Command(User& u, std::string_view line) {
  if (line.empty()) return;
  if (const auto move = ParseMoveText(line)) {
    UserMove(u, *move, line);
    return;
  }
  const std::vector<std::string> words = Words(line);
  const std::string command = Lower(words[0]);
  const std::vector<std::string> args(words.begin() + 1, words.end());
  const std::string_view first = args.empty() ? std::string_view() : args[0];
  if (command == "help") {
    Help(u);
  } else if (command == "who") {
    Who(u);
  } else if (command == "games") {
    Games(u);
  } else if (command == "play") {
    Play(u, args);
  } else if (command == "match") {
    Match(u, args);
  } else if (command == "accept") {
    Accept(u, first);
  } else if (command == "decline") {
    Decline(u, first);
  } else if (command == "undo") {
    Undo(u);
  } else if (command == "resign") {
    Resign(u);
  } else if (command == "draw") {
    Draw(u);
  } else if (command == "ob" || command == "observe") {
    Observe(u, first);
  } else if (command == "stored") {
    Stored(u);
  } else if (command == "look") {
    Look(u, first);
  } else if (command == "set") {
    Set(u, args);
  } else if (command == "tell") {
    Tell(u, Trim(line.substr(words[0].size())));
  } else if (command == "quit") {
    Send(u, "Goodbye, " + u.name + ".");
    u.closing = true;
  } else {
    Send(u, "Unknown command: " + words[0] + ". Type \"help\" for the commands.");
  }
}

void Server::Help(User& u) {
  for (const char* line : kHelp) Send(u, line);
}

void Server::Who(User& u) {
  int count = 0;
  for (auto& [id, other] : users_) count += other->logged_in;
  Send(u, "Users here: " + std::to_string(count));
  for (auto& [id, other] : users_) {
    if (!other->logged_in) continue;
    std::string status = "idle";
    if (other->playing)
      status = "playing game " + std::to_string(other->playing);
    else if (other->observing)
      status = "observing game " + std::to_string(other->observing);
    std::string name = other->name;
    name.resize(12, ' ');
    Send(u, "  " + name + std::to_string(kUserRating) + "  " + status);
  }
}

void Server::Games(User& u) {
  Send(u, "Games in progress: " + std::to_string(games_.size()));
  for (auto& [number, g] : games_) {
    const size_t moves = g->game.Moves().size();
    std::string line = "  " + std::to_string(number) + ": " + g->header.red + " - " +
                       g->header.black + ", " + std::to_string(moves) +
                       (moves == 1 ? " move, " : " moves, ") + std::to_string(g->observers.size()) +
                       (g->observers.size() == 1 ? " observer" : " observers");
    if (g->opponent == Opponent::kExhibition) line += " (exhibition)";
    Send(u, line);
  }
}

void Server::Stored(User& u) {
  Send(u, "Stored games: " + std::to_string(stored_.size()) +
              " (master games of LIU DaHua from wxf.ca, by way of wukong-xiangqi, MIT"
              " licence; then games played here)");
  for (size_t i = 0; i < stored_.size(); ++i) {
    const StoredGame& s = stored_[i];
    std::string line = "  " + std::to_string(i + 1) + ": " + s.red + " - " + s.black + ", " +
                       std::to_string(s.moves.size()) + " moves";
    if (!s.event.empty()) line += ", " + s.event;
    if (!s.result.empty()) line += ", " + s.result;
    Send(u, line);
  }
}

void Server::Look(User& u, std::string_view number) {
  const auto n = ParseInt(number, 1, static_cast<int>(stored_.size()));
  if (!n) {
    Send(u, "Usage: look N, with N a stored game from 1 to " + std::to_string(stored_.size()) +
                " (see \"stored\").");
    return;
  }
  const StoredGame& s = stored_[*n - 1];
  // A "." would end a name early where the client reads this line.
  Send(u, LookLine(DotsToBlanks(s.red), DotsToBlanks(s.black)));
  for (size_t i = 0; i < s.moves.size(); ++i)
    Send(u, ReplayLine(static_cast<int>(i + 1), MoveText(s.moves[i])));
}

void Server::Set(User& u, const std::vector<std::string>& args) {
  const std::string what = args.size() == 2 ? Lower(args[0]) : "";
  const std::string value = args.size() == 2 ? Lower(args[1]) : "";
  const bool on = value == "on";
  if ((what != "client" && what != "verbose") || (!on && value != "off")) {
    Send(u, "Usage: set client on|off, set verbose on|off");
    return;
  }
  if (what == "client") {
    u.mode = on ? Mode::kClient : Mode::kVerbose;
  } else {
    u.mode = on ? Mode::kVerbose : Mode::kQuiet;
  }
  if (what == "client" && on) {
    // A client that starts reading in the middle of a game is shown it at once.
    if (LiveGame* g = FindGame(u.playing)) SendGame(u, *g, false);
    if (LiveGame* g = FindGame(u.observing)) SendGame(u, *g, true);
  }
}

void Server::Tell(User& u, std::string_view rest) {
  const size_t space = rest.find(' ');
  const std::string_view name = rest.substr(0, space);
  const std::string_view text = space == std::string_view::npos ? "" : Trim(rest.substr(space));
  if (name.empty() || text.empty()) {
    Send(u, "Usage: tell NAME TEXT");
    return;
  }
  User* other = FindByName(name);
  if (!other) {
    Send(u, "There is no user named " + std::string(name) + ".");
    return;
  }
  Send(*other, u.name + " tells you: " + std::string(text));
  Send(u, "Told " + other->name + ".");
}

void Server::Observe(User& u, std::string_view number) {
  const auto n = ParseInt(number, 1, 1 << 30);
  if (!n) {
    Send(u, "Usage: observe N, with N a game in progress (see \"games\").");
    return;
  }
  if (u.observing == *n) {
    StopObserving(u);
    return;
  }
  LiveGame* g = FindGame(*n);
  if (!g) {
    Send(u, "There is no game " + std::to_string(*n) + " in progress.");
    return;
  }
  if (u.playing) {
    Send(u, "You are playing game " + std::to_string(u.playing) +
                "; you can observe when it is over.");
    return;
  }
  // One game at a time, the way the client shows them.
  StopObserving(u);
  g->observers.push_back(u.id);
  u.observing = *n;
  SendGame(u, *g, true);
}

void Server::StopObserving(User& u) {
  LiveGame* g = FindGame(u.observing);
  u.observing = 0;
  if (!g) return;
  std::erase(g->observers, u.id);
  Send(u, ObserveRemovedLine(g->header));
}

void Server::SendGame(User& u, LiveGame& g, bool as_observer) {
  const GameState state = StateOf(g);
  Send(u, as_observer ? ObserveAddedLine(g.header, state) : CreatedLine(g.header, state));
  const auto& moves = g.game.Moves();
  for (size_t i = 0; i < moves.size(); ++i)
    Send(u, ReplayLine(static_cast<int>(i + 1), MoveText(moves[i])));
}

GameState Server::StateOf(const LiveGame& g) const {
  const int64_t now = now_();
  GameState s;
  s.moves = static_cast<int>(g.game.Moves().size());
  if (!g.game.Moves().empty()) s.last_move = MoveText(g.game.Moves().back());
  s.red_seconds = g.game.RemainingSeconds(Side::kRed, now);
  s.black_seconds = g.game.RemainingSeconds(Side::kBlack, now);
  s.increment_seconds = static_cast<int>(g.game.IncrementMs() / 1000);
  return s;
}

void Server::Play(User& u, const std::vector<std::string>& args) {
  Side user_side = Side::kRed;
  int level = kDefaultLevel;
  for (const std::string& arg : args) {
    const std::string a = Lower(arg);
    if (a == "red") {
      user_side = Side::kRed;
    } else if (a == "black") {
      user_side = Side::kBlack;
    } else if (const auto n = ParseInt(a, 1, kEngineLevels)) {
      level = *n;
    } else {
      Send(u, "Usage: play [red|black] [LEVEL], LEVEL 1 to 5.");
      return;
    }
  }
  if (u.playing) {
    Send(u, "You are already playing game " + std::to_string(u.playing) + ".");
    return;
  }
  const auto number = NewGameNumber();
  if (!number) {
    Send(u, kNoRoomForAGame);
    return;
  }
  auto g = std::make_unique<LiveGame>(*number, options_.base_ms, options_.increment_ms, now_());
  g->opponent = Opponent::kEngine;
  g->engine_level = level;
  g->engine_side = Other(user_side);
  const std::string engine_name = "Engine" + std::to_string(level);
  const int engine_rating = kEngineRating[level - 1];
  if (user_side == Side::kRed) {
    g->red_user = u.id;
    g->header.red = u.name;
    g->header.red_rating = kUserRating;
    g->header.black = engine_name;
    g->header.black_rating = engine_rating;
  } else {
    g->black_user = u.id;
    g->header.black = u.name;
    g->header.black_rating = kUserRating;
    g->header.red = engine_name;
    g->header.red_rating = engine_rating;
  }
  StartGame(std::move(g));
}

void Server::Match(User& u, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 3) {
    Send(u, "Usage: match NAME [MINUTES [INCREMENT]]");
    return;
  }
  User* other = FindByName(args[0]);
  if (!other || other == &u) {
    Send(u, other ? "You cannot play yourself; \"play\" starts a game against the engine."
                  : "There is no user named " + args[0] + ".");
    return;
  }
  Challenge c{u.id, other->id, options_.base_ms, options_.increment_ms};
  if (args.size() >= 2) {
    const auto base = ParseMinutes(args[1], kMaxMinutes);
    if (!base) {
      Send(u, "Minutes are a number above 0 and up to " + std::to_string(kMaxMinutes) + ".");
      return;
    }
    c.base_ms = *base;
  }
  if (args.size() == 3) {
    const auto inc = ParseInt(args[2], 0, 600);
    if (!inc) {
      Send(u, "The increment is 0 to 600 seconds.");
      return;
    }
    c.increment_ms = *inc * 1000LL;
  }
  if (u.playing) {
    Send(u, "You are already playing game " + std::to_string(u.playing) + ".");
    return;
  }
  std::erase_if(challenges_,
                [&](const Challenge& old) { return old.from == u.id && old.to == other->id; });
  challenges_.push_back(c);
  const std::string terms = std::to_string(c.base_ms / 1000) + " seconds and " +
                            std::to_string(c.increment_ms / 1000) + " seconds a move";
  Send(*other, u.name + " challenges you to a game (" + terms + "; " + u.name +
                   " plays red). Type \"accept " + u.name + "\" or \"decline " + u.name + "\".");
  Send(u, "Challenge sent to " + other->name + " (" + terms + ").");
}

void Server::Accept(User& u, std::string_view name) {
  User* other = name.empty() ? nullptr : FindByName(name);
  const auto it = std::find_if(challenges_.begin(), challenges_.end(), [&](const Challenge& c) {
    return other && c.from == other->id && c.to == u.id;
  });
  if (it == challenges_.end()) {
    Send(u, "There is no challenge from " + std::string(name.empty() ? "them" : name) + ".");
    return;
  }
  if (u.playing || other->playing) {
    Send(u, u.playing ? "You are already playing game " + std::to_string(u.playing) + "."
                      : other->name + " is playing a game now.");
    return;
  }
  const auto number = NewGameNumber();
  if (!number) {
    Send(u, kNoRoomForAGame);
    return;
  }
  const Challenge c = *it;
  challenges_.erase(it);
  auto g = std::make_unique<LiveGame>(*number, c.base_ms, c.increment_ms, now_());
  g->opponent = Opponent::kUser;
  g->red_user = other->id;
  g->black_user = u.id;
  g->header.red = other->name;
  g->header.black = u.name;
  g->header.red_rating = g->header.black_rating = kUserRating;
  StartGame(std::move(g));
}

void Server::Decline(User& u, std::string_view name) {
  User* other = name.empty() ? nullptr : FindByName(name);
  const size_t removed = std::erase_if(challenges_, [&](const Challenge& c) {
    return other && c.from == other->id && c.to == u.id;
  });
  if (!removed) {
    Send(u, "There is no challenge from " + std::string(name.empty() ? "them" : name) + ".");
    return;
  }
  Send(*other, u.name + " declines your challenge.");
  Send(u, "You decline the challenge of " + other->name + ".");
}

std::optional<Side> Server::SideOf(const LiveGame& g, const User& u) const {
  if (g.red_user == u.id) return Side::kRed;
  if (g.black_user == u.id) return Side::kBlack;
  return std::nullopt;
}

void Server::UserMove(User& u, Move m, std::string_view text) {
  LiveGame* g = FindGame(u.playing);
  if (!g) {
    Send(u, "You are not playing a game.");
    return;
  }
  if (SideOf(*g, u) != g->game.ToMove()) {
    Send(u, "It is not your turn.");
    return;
  }
  if (!Position(g->game.Pos()).IsLegal(m)) {
    Send(u, "Illegal move: " + std::string(text) + ".");
    return;
  }
  ApplyMove(*g, m);
}

void Server::Undo(User& u) {
  LiveGame* g = FindGame(u.playing);
  if (!g) {
    Send(u, "You are not playing a game.");
    return;
  }
  if (g->opponent != Opponent::kEngine) {
    Send(u, "Takebacks are only for games against the engine.");
    return;
  }
  // While the engine thinks, only the user's own last move is there to take back.
  const size_t plies = g->EngineToMove() ? 1 : 2;
  if (g->game.Moves().size() < plies) {
    Send(u, "There is no move of yours to take back.");
    return;
  }
  if (g->search_ticket) {
    engine_.Cancel(g->search_ticket);
    g->search_ticket = 0;
  }
  const int64_t now = now_();
  for (size_t i = 0; i < plies; ++i) {
    g->game.TakeBack(now);
    Broadcast(*g, MoveLine(g->header, static_cast<int>(g->game.Moves().size()), "undo",
                           g->game.RemainingSeconds(Side::kRed, now),
                           g->game.RemainingSeconds(Side::kBlack, now)));
  }
}

void Server::Resign(User& u) {
  LiveGame* g = FindGame(u.playing);
  if (!g) {
    Send(u, "You are not playing a game.");
    return;
  }
  g->game.End(WinFor(Other(*SideOf(*g, u)), EndReason::kResignation), now_());
  FinishGame(*g);
}

void Server::Draw(User& u) {
  LiveGame* g = FindGame(u.playing);
  if (!g) {
    Send(u, "You are not playing a game.");
    return;
  }
  const Side mine = *SideOf(*g, u);
  if (g->opponent == Opponent::kEngine) {
    const int score = QuiescentScore(g->game.Pos());
    const int engine_view = g->game.ToMove() == g->engine_side ? score : -score;
    // The engine takes a draw only where it sees neither side ahead.
    if (std::abs(engine_view) > 50) {
      Send(u, (mine == Side::kRed ? g->header.black : g->header.red) + " declines the draw.");
      return;
    }
  } else if (g->draw_offer != Other(mine)) {
    g->draw_offer = mine;
    if (User* other = Find(g->UserOf(Other(mine))))
      Send(*other, u.name + " offers a draw; type \"draw\" to agree.");
    Send(u, "You offer a draw.");
    return;
  }
  g->game.End({Winner::kDraw, EndReason::kAgreement}, now_());
  FinishGame(*g);
}

}  // namespace qsrv
