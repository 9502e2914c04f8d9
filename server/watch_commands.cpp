/*
 * Carries out the commands by which users talk around games and see who is watching. The three
 * speaking commands first pass MaySay, then gather the ids of their listeners and leave delivery
 * to SayTo, which applies the ignore rule in one place. They differ just in whom they gather.
 * AllObservers sends nothing to others: it picks one game or goes through them all, and
 * ListObservers writes the reply.
 */
#include "server/watch_commands.h"

#include <climits>

#include "server/club_members.h"
#include "server/text.h"

namespace qsrv {
namespace {

// The game the user plays or observes; none, after telling the user so.
LiveGame* GameAround(ServerCore& core, User& user) {
  // A game being played comes before one being observed.
  LiveGame* game = core.FindGame(user.playing ? user.playing : user.observing);
  if (!game) Send(user, "You are not playing or observing a game.");
  return game;
}

// The text of a command that says something, unless there is none or the user is muted.
bool MaySay(ServerCore& core, User& user, const CommandCall& call, std::string_view what) {
  // Checked before the mute, so an empty command gets its usage line even from a muted user.
  if (call.rest.empty()) {
    Send(user, UsageLine(call.command));
    return false;
  }
  return !RefuseIfMuted(core, user, what);
}

// The line to each of the users who does not ignore the speaker, and to the speaker.
void SayTo(ServerCore& core, User& speaker, const std::vector<UserId>& listeners,
           std::string_view line) {
  // The speaker is served here and skipped in the loop, so a player who kibitzes on their own game
  // sees the line once.
  Send(speaker, line);
  for (UserId id : listeners)
    if (User* listener = core.Find(id);
        listener && listener != &speaker && !Ignores(*listener, speaker))
      SendToListener(core, *listener, line);
}

void ListObservers(ServerCore& core, User& user, const LiveGame& game) {
  std::string names;
  for (UserId id : game.observers)
    if (const User* observer = core.Find(id)) names += (names.empty() ? "" : ", ") + observer->name;
  SendListed(user,
             "Observers of game " + std::to_string(game.number) + " (" +
                 std::to_string(game.observers.size()) + "): " + (names.empty() ? "none" : names),
             4);
}

}  // namespace

void Kibitz(ServerCore& core, User& user, const CommandCall& call) {
  if (!MaySay(core, user, call, "kibitz")) return;
  LiveGame* game = GameAround(core, user);
  if (!game) return;
  // A copy, because the two players are added as listeners for this line only and must not become
  // observers.
  std::vector<UserId> listeners = game->observers;
  listeners.push_back(game->red_user);
  listeners.push_back(game->black_user);
  SayTo(core, user, listeners, user.name + " kibitzes: " + std::string(call.rest));
}

void Whisper(ServerCore& core, User& user, const CommandCall& call) {
  if (!MaySay(core, user, call, "whisper")) return;
  LiveGame* game = GameAround(core, user);
  if (!game) return;
  // The players are not among the listeners, though one who whispers still gets their own line
  // back from SayTo.
  SayTo(core, user, game->observers, user.name + " whispers: " + std::string(call.rest));
}

void Shout(ServerCore& core, User& user, const CommandCall& call) {
  if (!MaySay(core, user, call, "shout")) return;
  std::vector<UserId> everyone;
  // Connections that have not logged in yet hear no shouts.
  for (auto& [id, other] : core.users)
    if (other->logged_in) everyone.push_back(id);
  SayTo(core, user, everyone, user.name + " shouts: " + std::string(call.rest));
}

void AllObservers(ServerCore& core, User& user, const CommandCall& call) {
  if (call.args.size() > 1) {
    Send(user, UsageLine(call.command));
    return;
  }
  if (!call.args.empty()) {
    // Text that is no number, or one below 1, gets the same answer as a number with no game.
    const auto n = ParseInt(call.First(), 1, INT_MAX);
    const LiveGame* game = n ? core.FindGame(*n) : nullptr;
    if (!game) {
      Send(user, "There is no game " + std::string(call.First()) + " in progress.");
      return;
    }
    ListObservers(core, user, *game);
    return;
  }
  // Does not use GameAround, whose message would be wrong here: without a game of their own the
  // user gets the list of all watched games.
  if (const LiveGame* game = core.FindGame(user.playing ? user.playing : user.observing)) {
    ListObservers(core, user, *game);
    return;
  }
  int watched = 0;
  for (auto& [number, game] : core.games)
    if (!game->observers.empty()) {
      ListObservers(core, user, *game);
      ++watched;
    }
  if (!watched) Send(user, "Nobody is observing a game.");
}

}  // namespace qsrv
