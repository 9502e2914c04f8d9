#include "server/seek_commands.h"

#include <algorithm>
#include <climits>

#include "base/text.h"
#include "server/club_members.h"
#include "server/consent_commands.h"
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
  User* seeker = it == core.seeks.end() ? nullptr : core.Find(it->from);
  if (!seeker) {
    Send(user, "There is no seek " + std::to_string(number) + " (see \"sought\").");
    return;
  }
  if (seeker == &user) {
    Send(user, "That is your own seek.");
    return;
  }
  if (Ignores(*seeker, user)) {
    Send(user, seeker->name + " is not taking games from you.");
    return;
  }
  if (RefuseIfPlaying(user)) return;
  const Seek seek = *it;
  if (!StartGameBetween(core, *seeker, user, seek.base_ms, seek.increment_ms, seek.rated))
    Send(user, kNoRoomForAGame);
}

}  // namespace

std::optional<ClockTerms> ParseClockTerms(ServerCore& core, User& user,
                                          std::span<const std::string> words) {
  ClockTerms terms{core.options.base_ms, core.options.increment_ms};
  if (!words.empty()) {
    const auto base = ParseMinutes(words[0], kMaxMinutes);
    if (!base) {
      Send(user, "Minutes are a number above 0 and up to " + std::to_string(kMaxMinutes) + ".");
      return std::nullopt;
    }
    terms.base_ms = *base;
  }
  if (words.size() >= 2) {
    const auto increment = ParseInt(words[1], 0, 600);
    if (!increment) {
      Send(user, "The increment is 0 to 600 seconds.");
      return std::nullopt;
    }
    terms.increment_ms = *increment * 1000LL;
  }
  return terms;
}

std::string TermsText(int64_t base_ms, int64_t increment_ms, bool rated) {
  return std::to_string(base_ms / 1000) + " seconds and " + std::to_string(increment_ms / 1000) +
         " seconds a move" + (rated ? "" : ", casual");
}

void SeekCommand(ServerCore& core, User& user, const CommandCall& call) {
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
  std::erase_if(core.seeks, [&](const Seek& seek) { return seek.from == user.id; });
  // The client leaves three digits for numbers; after 999 they start again from 1.
  const int number = core.next_seek;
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
  const Challenge challenge{user.id,           other->id,        last.base_ms,
                            last.increment_ms, Other(last.side), last.rated};
  OfferChallenge(core, user, *other, challenge, "asks you for a rematch");
}

void OfferChallenge(ServerCore& core, User& from, User& to, const Challenge& challenge,
                    std::string_view asks) {
  if (Ignores(to, from)) {
    Send(from, to.name + " is not taking challenges from you.");
    return;
  }
  // Casual says something only where the game could have been rated.
  const std::string terms = TermsText(challenge.base_ms, challenge.increment_ms,
                                      challenge.rated || !from.registered || !to.registered);
  const std::string side = challenge.from_side == Side::kRed ? "red" : "black";
  if (!SendFromUser(core, from, to,
                    from.name + " " + std::string(asks) + " (" + terms + "; " + from.name +
                        " plays " + side + "). Type \"accept " + from.name + "\" or \"decline " +
                        from.name + "\".",
                    "challenge"))
    return;
  std::erase_if(core.challenges,
                [&](const Challenge& old) { return old.from == from.id && old.to == to.id; });
  core.challenges.push_back(challenge);
  Send(from, "Challenge sent to " + to.name + " (" + terms +
                 (challenge.from_side == Side::kRed ? "" : "; you play black") + ").");
}

bool StartGameBetween(ServerCore& core, User& red, User& black, int64_t base_ms,
                      int64_t increment_ms, bool rated) {
  const auto number = NewGameNumber(core);
  if (!number) return false;
  auto game = std::make_unique<LiveGame>(*number, base_ms, increment_ms, core.now());
  game->opponent = Opponent::kUser;
  game->red_user = red.id;
  game->black_user = black.id;
  game->header.red = red.name;
  game->header.black = black.name;
  game->header.red_rating = red.rating;
  game->header.black_rating = black.rating;
  game->rated = rated && red.registered && black.registered;
  StartGame(core, std::move(game));
  return true;
}

void PlayersEngaged(ServerCore& core, LiveGame& game) {
  User* red = core.Find(game.red_user);
  User* black = core.Find(game.black_user);
  for (const User* player : {red, black})
    if (player)
      std::erase_if(core.seeks, [&](const Seek& seek) { return seek.from == player->id; });
  if (game.opponent == Opponent::kUser && red && black) {
    const int64_t increment = game.play.IncrementMs();
    red->last_game = LastGame{black->name, Side::kRed, game.base_ms, increment, game.rated};
    black->last_game = LastGame{red->name, Side::kBlack, game.base_ms, increment, game.rated};
  }
  MarkClocks(core, game);
}

}  // namespace qsrv
