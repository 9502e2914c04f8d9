/*
 * Keeps the open seeks in core.seeks and starts games from them, or passes on to the challenges in
 * challenges.h. SeekCommand puts a seek in the list under a number and TellOfSeek announces it
 * with that number, which a listener gives back through AcceptOffer to reach AcceptSeek. Seeks
 * hold the seeker's id rather than a pointer, so each use looks the user up again and must cope
 * with one who has gone. Each command checks its words and the user's state before it changes or
 * offers anything.
 */
#include "server/seek_commands.h"

#include <algorithm>
#include <climits>

#include "base/text.h"
#include "server/challenges.h"
#include "server/club_members.h"
#include "server/play_commands.h"
#include "server/server_games.h"
#include "server/text.h"

namespace qsrv {
namespace {

std::string SeekTerms(const Seek& seek) {
  return TermsText(seek.base_ms, seek.increment_ms) + (seek.rated ? ", rated" : ", casual");
}

// Everyone not in a game who has not turned seeks off or ignores the seeker hears of the seek.
void TellOfSeek(ServerCore& core, User& from, const Seek& seek) {
  const std::string line = from.name + " (" + RatingShown(from) +
                           ") seeks a game: " + SeekTerms(seek) + "; type \"accept " +
                           std::to_string(seek.number) + "\".";
  for (auto& [id, other] : core.users)
    if (other->logged_in && id != from.id && !other->playing && other->hears_seeks &&
        !Ignores(*other, from))
      SendToListener(core, *other, line);
}

void AcceptSeek(ServerCore& core, User& user, int number) {
  const auto it = std::find_if(core.seeks.begin(), core.seeks.end(),
                               [&](const Seek& seek) { return seek.number == number; });
  // A seek whose seeker can no longer be found gets the same answer as a number that was never
  // given.
  User* seeker = it == core.seeks.end() ? nullptr : core.Find(it->from);
  if (!seeker) {
    Send(user, "There is no seek " + std::to_string(number) + " (see \"sought\").");
    return;
  }
  if (seeker == &user) {
    Send(user, "That is your own seek.");
    return;
  }
  // TellOfSeek went by whom the listener ignores; this is the other direction, whom the seeker
  // ignores.
  if (Ignores(*seeker, user)) {
    Send(user, seeker->name + " is not taking games from you.");
    return;
  }
  if (RefuseIfPlaying(user)) return;
  // A copy, so that the terms stay valid whatever starting the game does to core.seeks, into which
  // the iterator points.
  const Seek seek = *it;
  if (!StartGameBetween(core, *seeker, user, seek.base_ms, seek.increment_ms, seek.rated))
    Send(user, kNoRoomForAGame);
}

}  // namespace

void SeekCommand(ServerCore& core, User& user, const CommandCall& call) {
  // Read from the end: "10 5 casual" loses its last word here and leaves 10 and 5 as the clock
  // terms. Without that word the seek is rated.
  std::vector<std::string> words = call.args;
  bool rated = true;
  if (!words.empty()) {
    const std::string kind = base::Lower(words.back());
    if (kind == "rated" || kind == "casual") {
      rated = kind == "rated";
      words.pop_back();
    }
  }
  if (words.size() > 2) {
    Send(user, UsageLine(call.command));
    return;
  }
  const auto terms = ParseClockTerms(core, user, words);
  if (!terms || RefuseIfPlaying(user)) return;
  // A new seek replaces the user's old one, but only once the terms are good and the user is free:
  // a refused command leaves the old seek standing.
  std::erase_if(core.seeks, [&](const Seek& seek) { return seek.from == user.id; });
  // The client leaves three digits for numbers; after 999 they start again from 1.
  const int number = core.next_seek;
  // 41 is followed by 42, and 999 by 999 % 999 + 1 = 1.
  core.next_seek = core.next_seek % 999 + 1;
  // A guest's games are never rated.
  const Seek seek{number, user.id, terms->base_ms, terms->increment_ms, rated && user.registered};
  core.seeks.push_back(seek);
  Send(user,
       "Your seek " + std::to_string(number) + " is out: " + SeekTerms(seek) + "; you play red.");
  TellOfSeek(core, user, seek);
}

void Sought(ServerCore& core, User& user, const CommandCall& call) {
  if (!call.args.empty()) {
    Send(user, UsageLine(call.command));
    return;
  }
  Send(user, "Seeks: " + std::to_string(core.seeks.size()));
  for (const Seek& seek : core.seeks) {
    const User* seeker = core.Find(seek.from);
    if (!seeker) continue;
    const std::string entry = "  " + std::to_string(seek.number) + ": ";
    SendListed(user, entry + seeker->name + " " + RatingShown(*seeker) + ", " + SeekTerms(seek),
               entry.size());
  }
}

void AcceptOffer(ServerCore& core, User& user, const CommandCall& call) {
  const std::string_view word = call.First();
  const User* named = word.empty() ? nullptr : core.FindByName(word);
  // A name may be all digits: if a user called 12 has challenged this one, "accept 12" means that
  // challenge, and otherwise seek 12.
  const bool challenged =
      named && std::any_of(core.challenges.begin(), core.challenges.end(), [&](const Challenge& c) {
        return c.from == named->id && c.to == user.id;
      });
  const auto number = ParseInt(word, 1, INT_MAX);
  if (number && call.args.size() == 1 && !challenged) {
    AcceptSeek(core, user, *number);
    return;
  }
  Accept(core, user, call);
}

void Rematch(ServerCore& core, User& user, const CommandCall& call) {
  if (!call.args.empty()) {
    Send(user, UsageLine(call.command));
    return;
  }
  if (!user.last_game) {
    Send(user, "You have played nobody here yet.");
    return;
  }
  if (RefuseIfPlaying(user)) return;
  const LastGame& last = *user.last_game;
  User* other = core.FindByName(last.opponent);
  if (!other) {
    Send(user, last.opponent + " is not here.");
    return;
  }
  // Same clock and rating terms as the last game, but with the opposite of the side kept from it.
  const Challenge challenge{user.id,           other->id,        last.base_ms,
                            last.increment_ms, Other(last.side), last.rated};
  OfferChallenge(core, user, *other, challenge, "asks you for a rematch");
}

}  // namespace qsrv
