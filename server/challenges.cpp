/*
 * Turns typed clock words into terms, delivers a challenge and keeps it in core.challenges, and
 * builds a game from two users. Times travel as milliseconds and become seconds only in the text
 * shown. ParseClockTerms and OfferChallenge tell the user themselves why they stop, while
 * StartGameBetween only returns false and sends nothing.
 */
#include "server/challenges.h"

#include <algorithm>

#include "server/club_members.h"
#include "server/server_games.h"
#include "server/text.h"

namespace qsrv {

std::optional<ClockTerms> ParseClockTerms(ServerCore& core, User& user,
                                          std::span<const std::string> words) {
  // Each word replaces one default, so "5" alone changes the base and leaves the server's
  // increment. Words after the second are not looked at here.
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
  // Whole-number division drops any part of a second: a base of 1500 ms reads as "1 seconds".
  return std::to_string(base_ms / 1000) + " seconds and " + std::to_string(increment_ms / 1000) +
         " seconds a move" + (rated ? "" : ", casual");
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
  // When the line is not delivered, the list below stays untouched, so an earlier challenge to the
  // same user still stands.
  if (!SendFromUser(core, from, to,
                    from.name + " " + std::string(asks) + " (" + terms + "; " + from.name +
                        " plays " + side + "). Type \"accept " + from.name + "\" or \"decline " +
                        from.name + "\".",
                    "challenge"))
    return;
  // At most one challenge is kept for each sender and receiver; one going the other way is a
  // separate entry and stays.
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
  // Ownership passes on here, so every field has to be filled in before this call.
  StartGame(core, std::move(game));
  return true;
}

}  // namespace qsrv
