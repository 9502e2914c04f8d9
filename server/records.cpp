/*
 * Answers two lookup commands about a player, by the name given or the user's own. Both settle the
 * name through NameAskedAbout, which has already sent the usage line when it returns nothing, so
 * they simply stop. Finger combines the stored account with the connected user, either of which
 * may be missing, while History lists finished games from the store.
 */
#include "server/records.h"

#include "base/text.h"
#include "server/club_members.h"
#include "server/store/rating.h"
#include "server/text.h"

namespace qsrv {
namespace {

// The name a command asks about: the one given, or the user's own; none, after telling the
// user the usage, when the words are not one name.
std::optional<std::string> NameAskedAbout(User& user, const CommandCall& call) {
  if (call.args.empty()) return user.name;
  if (call.args.size() == 1 && IsValidUserName(call.args[0])) return call.args[0];
  Send(user, UsageLine(call.command));
  return std::nullopt;
}

std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// How the game went for the player of that colour.
std::string Outcome(std::string_view result, bool red) {
  // Depends on the result text opening with "Both", "Red" or "Black"; other text gives "no
  // result".
  if (result.starts_with("Both")) return "drawn";
  if (result.starts_with("Red")) return red ? "won" : "lost";
  if (result.starts_with("Black")) return red ? "lost" : "won";
  return "no result";
}

}  // namespace

void Finger(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = NameAskedAbout(user, call);
  if (!name) return;
  const auto account = core.Read().FindAccount(*name);
  const User* here = core.FindByName(*name);
  // Past this test at least one of the two exists, so the branches below that lack one may use the
  // other.
  if (!account && !here) {
    Send(user, "There is no user named " + *name + " here or registered.");
    return;
  }
  const std::string shown = account ? account->name : here->name;
  const Score score = core.Read().ScoreOf(shown);
  if (account) {
    SendListed(user,
               shown + ": rating " + RatingText(account->rating, account->rated_games) + " after " +
                   Plural(account->rated_games, "rated game", "rated games") + ", registered " +
                   DateText(account->created_at),
               4);
  } else {
    Send(user, shown + ": a guest, rating " + std::to_string(here->rating));
  }
  Send(user, "Games: " + std::to_string(score.won) + " won, " + std::to_string(score.lost) +
                 " lost, " + std::to_string(score.drawn) + " drawn");
  // Without a connected user there must be an account, and its zero last_seen means no visit was
  // recorded.
  if (here)
    Send(user, "Here now.");
  else if (account->last_seen)
    Send(user, "Last seen " + DateText(account->last_seen, true) + ".");
  else
    Send(user, "Not seen since the name was registered.");
}

void History(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = NameAskedAbout(user, call);
  if (!name) return;
  const std::vector<PlayedGame> games = core.Read().GamesOf(*name, kHistoryGames);
  if (games.empty()) {
    Send(user, *name + " has no finished games here.");
    return;
  }
  SendListed(user,
             "Last games of " + *name +
                 ", each by the number \"look\" takes: " + std::to_string(games.size()),
             4);
  // Stored games are numbered after the collected ones: with 100 collected, the game stored as 3
  // is listed as 103.
  const int collected = static_cast<int>(core.collected);
  for (const PlayedGame& game : games) {
    // Compared without case, as the name may be typed differently from the record. A name that is
    // not red's is taken to be black's.
    const bool red = base::Lower(game.red) == base::Lower(*name);
    const std::string entry = "  " + std::to_string(collected + game.stored) + ": ";
    SendListed(user,
               entry + (red ? "red against " + game.black : "black against " + game.red) + ", " +
                   Outcome(game.result, red) + ", " + DateText(game.finished_at) + ", " +
                   game.event,
               entry.size());
  }
}

}  // namespace qsrv
