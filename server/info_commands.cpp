/*
 * Turns a parsed command into lines sent back to the user who typed it. Handlers that take
 * arguments check them first and answer a bad call with a usage line. The listings only read the
 * core's users, games and stored games, while Set, Tell and Observe act on users. Watching a game
 * is kept on both sides, in user.observing and in the game's observers, and the two must change
 * together. Set and ModeSetting share one parser, so a mode line sent during login follows the
 * same rules as the command.
 */
#include "server/info_commands.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "server/club_members.h"
#include "server/rules/notation.h"
#include "server/server_games.h"
#include "server/shown_game.h"
#include "server/stored_games.h"
#include "server/text.h"

namespace qsrv {

void Who(ServerCore& core, User& user, const CommandCall&) {
  int count = 0;
  // Connections still at the login are in core.users too, so each entry adds 0 or 1 by its
  // logged_in.
  for (auto& [id, other] : core.users) count += other->logged_in;
  Send(user, "Users here: " + std::to_string(count));
  for (auto& [id, other] : core.users) {
    if (!other->logged_in) continue;
    std::string status = "idle";
    // Game numbers start at 1, so 0 means no game; playing is tested first and wins over
    // observing.
    if (other->playing)
      status = "playing game " + std::to_string(other->playing);
    else if (other->observing)
      status = "observing game " + std::to_string(other->observing);
    std::string name = other->name;
    // Pads to a fixed column: a name of 10 characters gets two blanks after it. Anything beyond 12
    // would be cut.
    name.resize(12, ' ');
    std::string rating = RatingShown(*other);
    // At least 6 wide and with at least one blank at the end: a rating of 4 characters becomes 6,
    // one of 6 becomes 7.
    rating.resize(std::max<size_t>(rating.size() + 1, 6), ' ');
    const std::string before_status = "  " + name + rating;
    SendListed(user, before_status + status, before_status.size());
  }
}

void Games(ServerCore& core, User& user, const CommandCall&) {
  Send(user, "Games in progress: " + std::to_string(core.games.size()));
  for (auto& [number, game] : core.games) {
    const size_t moves = game->play.Moves().size();
    const size_t observers = game->observers.size();
    const std::string entry = "  " + std::to_string(number) + ": ";
    std::string line = entry + game->header.red + " - " + game->header.black + ", " +
                       std::to_string(moves) + (moves == 1 ? " move, " : " moves, ") +
                       std::to_string(observers) + (observers == 1 ? " observer" : " observers");
    if (game->opponent == Opponent::kExhibition) line += " (exhibition)";
    SendListed(user, line, entry.size());
  }
}

void Stored(ServerCore& core, User& user, const CommandCall& call) {
  const int count = CountStored(core);
  // Rounds up: were kStoredPerPage 10, 21 games would make (21 + 9) / 10 = 3 pages. With no games
  // there is still one page, so that page 1 stays a valid request.
  const int pages = std::max(1, (count + kStoredPerPage - 1) / kStoredPerPage);
  // No argument means page 1. A second word is refused below even when the first is a good page.
  const auto page = call.args.empty() ? std::optional<int>(1) : ParseInt(call.First(), 1, pages);
  if (!page || call.args.size() > 1) {
    Send(user, UsageLine(call.command, ", with PAGE from 1 to " + std::to_string(pages) + "."));
    return;
  }
  SendListed(user,
             "Stored games: " + std::to_string(count) + ", page " + std::to_string(*page) + " of " +
                 std::to_string(pages) + " (" + core.options.collection +
                 "; then games played here)",
             4);
  // Counted from 0 for StoredGames. The list shows first + i + 1, which is the number Look takes
  // and turns back with *n - 1.
  const int first = (*page - 1) * kStoredPerPage;
  const std::vector<StoredGame> games = StoredGames(core, first, kStoredPerPage);
  for (size_t i = 0; i < games.size(); ++i) {
    const StoredGame& stored = games[i];
    const std::string entry = "  " + std::to_string(first + static_cast<int>(i) + 1) + ": ";
    std::string line = entry + stored.red + " - " + stored.black + ", " +
                       std::to_string(stored.moves.size()) +
                       (stored.moves.size() == 1 ? " move" : " moves");
    if (!stored.event.empty()) line += ", " + stored.event;
    if (!stored.result.empty()) line += ", " + stored.result;
    SendListed(user, line, entry.size());
  }
  if (*page < pages)
    Send(user, "Type \"stored " + std::to_string(*page + 1) + "\" for the next page.");
}

void Look(ServerCore& core, User& user, const CommandCall& call) {
  const int count = CountStored(core);
  const auto n = ParseInt(call.First(), 1, count);
  // A bad number leaves the list empty, as does a number for which StoredGames finds nothing, so
  // the one check below covers both before front() is read.
  const std::vector<StoredGame> games =
      n ? StoredGames(core, *n - 1, 1) : std::vector<StoredGame>{};
  if (games.empty()) {
    Send(user, UsageLine(call.command, ", with N a stored game from 1 to " + std::to_string(count) +
                                           " (see \"stored\")."));
    return;
  }
  const StoredGame& stored = games.front();
  // A "." would end a name early where the client reads this line.
  Send(user, LookLine(DotsToBlanks(stored.red), DotsToBlanks(stored.black)));
  // Moves follow the header line in order, numbered from 1 while the vector counts from 0.
  for (size_t i = 0; i < stored.moves.size(); ++i)
    Send(user, ReplayLine(static_cast<int>(i + 1), MoveText(stored.moves[i])));
}

namespace {

// The mode "set WHAT VALUE" asks for, from its two words.
std::optional<Mode> ModeFromWords(const std::vector<std::string>& args) {
  if (args.size() != 2) return std::nullopt;
  const std::string what = base::Lower(args[0]);
  const std::string value = base::Lower(args[1]);
  if (value != "on" && value != "off") return std::nullopt;
  // Two switches choose among three modes: "client off" falls back to verbose, and "verbose off"
  // goes on to quiet. So "client off" makes even a quiet user verbose.
  const bool on = value == "on";
  if (what == "client") return on ? Mode::kClient : Mode::kVerbose;
  if (what == "verbose") return on ? Mode::kVerbose : Mode::kQuiet;
  return std::nullopt;
}

}  // namespace

// Drops the leading "set" and leaves the two remaining words to ModeFromWords, in either case of
// letters. LoginLine calls this before it takes a line as a name or password. "set seeks on" gives
// none here, as it names no mode.
std::optional<Mode> ModeSetting(std::string_view line) {
  std::vector<std::string> words = base::Words(line);
  if (words.empty() || base::Lower(words[0]) != "set") return std::nullopt;
  words.erase(words.begin());
  return ModeFromWords(words);
}

void Set(ServerCore& core, User& user, const CommandCall& call) {
  // Seeks is a flag of its own and not a mode, so it is handled before ModeFromWords, which would
  // refuse it. A value other than "on" or "off" falls through to the usage line.
  if (call.args.size() == 2 && base::Lower(call.args[0]) == "seeks") {
    const std::string value = base::Lower(call.args[1]);
    if (value == "on" || value == "off") {
      user.hears_seeks = value == "on";
      Send(user, user.hears_seeks ? "You hear of new seeks." : "You no longer hear of new seeks.");
      return;
    }
  }
  const auto mode = ModeFromWords(call.args);
  if (!mode) {
    Send(user, UsageLine(call.command));
    return;
  }
  user.mode = *mode;
  if (*mode == Mode::kClient) {
    // A client that starts reading in the middle of a game is shown it at once.
    if (LiveGame* game = core.FindGame(user.playing)) SendGame(core, user, *game, false);
    if (LiveGame* game = core.FindGame(user.observing)) SendGame(core, user, *game, true);
  }
}

void Tell(ServerCore& core, User& user, const CommandCall& call) {
  // The text is cut from the rest of the line and not joined from args, so blanks inside the
  // message stay as typed. Without a blank, find gives npos: the whole rest is the name, the text
  // is empty and the usage line follows.
  const size_t space = call.rest.find(' ');
  const std::string_view name = call.rest.substr(0, space);
  const std::string_view text =
      space == std::string_view::npos ? "" : base::Trim(call.rest.substr(space));
  if (name.empty() || text.empty()) {
    Send(user, UsageLine(call.command));
    return;
  }
  if (RefuseIfMuted(core, user, "tell")) return;
  User* other = core.FindByName(name);
  if (!other) {
    Send(user, "There is no user named " + std::string(name) + ".");
    return;
  }
  if (Ignores(*other, user)) {
    Send(user, other->name + " is not taking tells from you.");
    return;
  }
  // The sender is told of success only when SendFromUser reports that the message went out.
  if (SendFromUser(core, user, *other, user.name + " tells you: " + std::string(text), "tell"))
    Send(user, "Told " + other->name + ".");
}

void Observe(ServerCore& core, User& user, const CommandCall& call) {
  // The upper limit, 1073741824, fits in an int; whether such a game exists is asked of FindGame
  // further down.
  const auto n = ParseInt(call.First(), 1, 1 << 30);
  if (!n) {
    Send(user, UsageLine(call.command, ", with N a game in progress (see \"games\")."));
    return;
  }
  // A client that shows another game now lets go of the one it showed before, which went on
  // without it: there is nothing to say to that.
  if (GivesUp(core, user, *n)) return;
  // Naming the game already watched ends the watching. This stands before the check for playing,
  // so it works whatever else the user is doing.
  if (user.observing == *n) {
    StopObserving(core, user);
    return;
  }
  LiveGame* game = core.FindGame(*n);
  if (!game) {
    Send(user, "There is no game " + std::to_string(*n) + " in progress.");
    return;
  }
  if (user.playing) {
    Send(user, "You are playing game " + std::to_string(user.playing) +
                   "; you can observe when it is over.");
    return;
  }
  // One game at a time, the way the client shows them.
  StopObserving(core, user);
  // Both sides of the link are set here, after the old one was undone. user.observing holds a
  // single number, so without StopObserving first the user's id would be left behind in the
  // earlier game's observers.
  game->observers.push_back(user.id);
  user.observing = *n;
  SendGame(core, user, *game, true);
}

}  // namespace qsrv
