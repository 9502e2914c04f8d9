// Games that outlive a connection or the process: each game between users or against the
// engine is written to the database as it goes; a player whose connection drops has a while
// to log in again and get the game back, after which (or at shutdown) the game is adjourned
// with its moves and clocks, for `resume` to bring back when both sides are there.
#pragma once

#include <optional>
#include <string_view>

#include "server/server_state.h"

namespace qsrv {

// The user's connection dropped in this game: the game waits for the user to come back, or
// is adjourned at once when no wait is given or nobody is left in it.
void AwaitReturn(ServerCore& core, LiveGame& game, User& user);
// The user, just logged in with the name the game waits for, is given the game back.
void ComeBack(ServerCore& core, LiveGame& game, User& user);
// Writes the game as adjourned, tells its players and observers, and drops it.
void AdjournGame(ServerCore& core, LiveGame& game);
// The games whose absent player did not come back in time: each is adjourned, and the player
// left in it is told that it may be claimed.
void AdjournOverdue(ServerCore& core, int64_t now_ms);
// Every game but the exhibitions: the server is going.
void AdjournAll(ServerCore& core);
// When the next waiting game is due to be adjourned, if any is waiting.
std::optional<int64_t> NextAdjournment(const ServerCore& core);

// Why an adjourned game could not be taken up again, or nothing when it was.
enum class ResumeRefusal { kNone, kNoGame, kOpponentAway, kOpponentPlaying, kNoNumber, kDamaged };
// Brings back the user's latest adjourned game (with that opponent, when one is named) whose
// other side is here and free: the engine always is. `other` is the opponent's name for the
// answers.
ResumeRefusal ResumeGame(ServerCore& core, User& user, std::string_view opponent,
                         std::string& other);
// At login: a line about the user's adjourned games, if there are any.
void TellAdjourned(ServerCore& core, User& user);

}  // namespace qsrv
