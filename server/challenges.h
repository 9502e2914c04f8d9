// Games between two users: their clocks from what was typed, challenges sent to one user and
// kept until answered, and games started on given terms.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/server_state.h"

namespace qsrv {

// The clocks of a game: [MINUTES [INCREMENT]] from the words, the server's by default; none,
// after telling the user why, when a word is not one.
struct ClockTerms {
  int64_t base_ms = 0;
  int64_t increment_ms = 0;
};
std::optional<ClockTerms> ParseClockTerms(ServerCore& core, User& user,
                                          std::span<const std::string> words);
// "300 seconds and 10 seconds a move", with ", casual" for a game that is not rated.
std::string TermsText(int64_t base_ms, int64_t increment_ms, bool rated = true);

// Sends the challenge (`asks` says what it is: "challenges you to a game") unless the receiver
// is not reading or ignores the sender, and keeps it in place of an earlier one to the same user.
void OfferChallenge(ServerCore& core, User& from, User& to, const Challenge& challenge,
                    std::string_view asks);
// A game between two users here: false when no game number is free.
bool StartGameBetween(ServerCore& core, User& red, User& black, int64_t base_ms,
                      int64_t increment_ms, bool rated);
}  // namespace qsrv
