// "analyze": a stored game analysed by the engine (the outside one when qsrv has one, else the
// built-in one), a position at a time in the engine pool's turn behind every game's search,
// progress told now and then, the report kept with the game and the engine that made it, and
// paged as the stored games are. An outside engine that fails leaves the whole analysis to the
// built-in engine, from the start. One analysis a user; it stops when the user leaves.
#pragma once

#include "server/command_call.h"
#include "server/engine/engine_service.h"
#include "server/server_state.h"

namespace qsrv {

void Analyze(ServerCore& core, User& user, const CommandCall& call);

// A finished search that was an analysis's: taken, and the next one started or the report
// sent. False when the ticket is no analysis's.
bool TakeAnalysisResult(ServerCore& core, const EngineResult& result);

// The user's analysis, if any, is given up (the user leaves).
void StopAnalysis(ServerCore& core, UserId user);

// Reports lines of moves on a page.
constexpr int kAnalysisPerPage = 20;
// Progress is told at most this often.
constexpr int64_t kAnalysisProgressMs = 5000;

}  // namespace qsrv
