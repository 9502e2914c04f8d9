// xjclient's command line: which host runs the program, which line the port opens, and the headless
// run's script and time limit.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/program/program.h"
#include "platform/serial/serial.h"

// What the command line asks for, with the defaults where it says nothing.
struct Options {
  std::optional<std::string> line;  // replaces the configured port's device
  bool practice = false;            // the line is a practice server started through exec:
  bool headless = false;
  std::optional<std::string> script;
  int timeout_s = 60;
  int scale = 2;
  bool no_mouse = false;
  std::optional<std::string> record;  // ttyrec file of every byte received
  std::optional<std::string> pgn;     // PGN file the games followed are appended to
  std::optional<std::string> tls_ca;  // certificates a tls: line trusts, not the system's
  std::optional<std::string> name;    // the user's name on the server
  std::optional<bool> reconnect;      // --reconnect or --no-reconnect, when given
};

// Whether a failed line is opened again: as asked, else for --practice's line and network lines.
platform::Reconnect ReconnectPolicy(const Options& options);

// The program ends at once: with `status`, after `text` on standard output (status 0) or error.
struct EarlyExit {
  platform::ExitStatus status = platform::ExitStatus::kOk;
  std::string text;
};

std::variant<Options, EarlyExit> ParseOptions(const std::vector<std::string>& args);

// Where the practice server is: next to `self` (this program's path), else on PATH.
std::optional<std::string> FindPracticeServer(const std::string& self);
// The practice server's user, unless the command line names another.
constexpr char kPracticeUser[] = "guest";
// The exec: line that runs the practice server at `path` for one user, named `user`, on its
// standard input and output.
std::string PracticeLine(const std::string& path, const std::string& user);
