// The games in progress as they run: starting them, moves from users, the engine and the
// exhibitions, endings, and saving finished games among the stored ones. Every line a game
// sends its players and observers goes out from here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "server/server_state.h"

namespace qsrv {

// The first free number after the last one given, 1 to 999; none when all are in use.
std::optional<int> NewGameNumber(ServerCore& core);
// Takes the game in: its players stop observing, lose their other challenges and are sent the
// created line (with the moves so far, for a game taken up again); the engine starts thinking
// when it is to move. A game between users or against the engine gets its record.
LiveGame& StartGame(ServerCore& core, std::unique_ptr<LiveGame> owned);
// The next collected stored game, replayed as a game of its own.
void StartExhibition(ServerCore& core);
void PlayExhibitions(ServerCore& core, int64_t now_ms);
// A legal move by the side to move, told to everyone; the game ends or the engine replies.
void ApplyMove(ServerCore& core, LiveGame& game, Move move);
void TakeEngineResults(ServerCore& core);
// Starts the engine's search when it is to move and not yet thinking.
void EngineMoveIfDue(ServerCore& core, LiveGame& game);
// Tells everyone how the game ended, saves it unless it was an exhibition or has no moves (with
// the players' new ratings when it was rated), and drops it.
void FinishGame(ServerCore& core, LiveGame& game);
// The result line to both players and every observer, whose clients' boards it closes.
void BroadcastResult(ServerCore& core, LiveGame& game, std::string_view result_text);
// The write of the game's record with its result, with the players' new ratings when it is
// rated and has a move (a game without moves is forgotten), and what follows it: the ratings
// of the players here move when the write worked, then `then` has its result.
std::pair<StoreWriter::Write, StoreWriter::Then> FinishWrite(ServerCore& core, GameRecord record,
                                                             int number, bool rated,
                                                             GameResult result,
                                                             StoreWriter::Then then);
// Lets the game go: its players and observers are free, and it is no longer in progress.
void DropGame(ServerCore& core, LiveGame& game);
// The moves and clocks for a created or added line, now.
GameState StateOf(const ServerCore& core, const LiveGame& game);

// Ends the user's observation, if any, and says so.
void StopObserving(ServerCore& core, User& user);
// The created line (or, to an observer, the added line) and every move so far.
void SendGame(ServerCore& core, User& user, LiveGame& game, bool as_observer);

}  // namespace qsrv
