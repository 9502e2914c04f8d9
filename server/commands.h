// The commands users type, from one table: each command's name, other names, usage and help
// line, and the function that carries it out. The table drives the dispatcher, the help text
// and every usage message, so the three cannot disagree.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/command_call.h"
#include "server/server_state.h"

namespace qsrv {

std::span<const Command> Commands();

// Carries out a non-empty, trimmed command line: a move, or a command by name or alias in
// any case; anything else is answered as unknown.
void RunCommand(ServerCore& core, User& user, std::string_view line);

// The lines "help" sends: a table for the 80-column screen, or for a client the rows of its
// pane; last, the rules games are judged by.
std::vector<std::string> HelpLines(Mode mode = Mode::kVerbose,
                                   const GameRules& rules = kDefaultRules);
// The lines "help rating" sends: how ratings are made.
std::vector<std::string> RatingRules();

}  // namespace qsrv
