// The commands users type, from one table: each command's name, other names, usage and help
// line, and the function that carries it out. The table drives the dispatcher, the help text
// and every usage message, so the three cannot disagree.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_state.h"

namespace qsrv {

struct Command;

// A command line as its handler gets it: the command it named, the words after the command
// word, and the rest of the line as typed (for text such as a tell).
struct CommandCall {
  const Command& command;
  std::vector<std::string> args;
  std::string_view rest;

  std::string_view First() const { return args.empty() ? std::string_view() : args[0]; }
};

// Carries out one command for the user.
using CommandHandler = void (*)(ServerCore& core, User& user, const CommandCall& call);

// One row of the table.
struct Command {
  std::string_view name;
  std::span<const std::string_view> aliases;  // typed as the name is, shown in the help
  std::string_view usage;                     // starts with the name
  std::string_view help;
  CommandHandler handler;
};

std::span<const Command> Commands();

// Carries out a non-empty, trimmed command line: a move, or a command by name or alias in
// any case; anything else is answered as unknown.
void RunCommand(ServerCore& core, User& user, std::string_view line);

// "Usage: " and the command's usage, then the details (", with N ..."), if any.
std::string UsageLine(const Command& command, std::string_view details = {});
// The lines "help" sends: a table for the 80-column screen, or for a client the rows of its
// pane.
std::vector<std::string> HelpLines(Mode mode = Mode::kVerbose);

}  // namespace qsrv
