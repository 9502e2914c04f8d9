// A command as its handler sees it: the row of the command table it was typed by, the words
// and text after the command word, and the usage message every handler answers misuse with.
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

// "Usage: " and the command's usage, then the details (", with N ..."), if any.
std::string UsageLine(const Command& command, std::string_view details = {});

}  // namespace qsrv
