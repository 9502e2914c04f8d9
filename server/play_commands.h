// The commands of playing: a game against the engine, challenges between users and their
// answers, the moves typed, takebacks, resigning and draws, and claiming a game whose other
// player has gone.
#pragma once

#include <string_view>

#include "server/command_call.h"
#include "server/rules/position.h"
#include "server/server_state.h"

namespace qsrv {

constexpr std::string_view kNoRoomForAGame = "Every game number is in use; try again later.";

// True, after telling the user so, when the user already plays a game: one at a time.
bool RefuseIfPlaying(User& user);
// The game the user plays; none, after telling the user so, when there is none.
LiveGame* GameInPlay(ServerCore& core, User& user);

void Play(ServerCore& core, User& user, const CommandCall& call);
void Match(ServerCore& core, User& user, const CommandCall& call);
void Accept(ServerCore& core, User& user, const CommandCall& call);
void Decline(ServerCore& core, User& user, const CommandCall& call);
void Undo(ServerCore& core, User& user, const CommandCall& call);
void Resign(ServerCore& core, User& user, const CommandCall& call);
void Draw(ServerCore& core, User& user, const CommandCall& call);
void Resume(ServerCore& core, User& user, const CommandCall& call);
// Wins the game the user may claim; `draw` out of a game ends it drawn.
void Claim(ServerCore& core, User& user, const CommandCall& call);

// Ends the game the user may claim, won by the user or drawn, while its other player is away.
void EndAbandoned(ServerCore& core, User& user, bool win);

// A move typed in the user's game; text is what was typed, for the answer to an illegal one.
void UserMove(ServerCore& core, User& user, Move move, std::string_view text);

}  // namespace qsrv
