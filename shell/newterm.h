// Terminal mode as a whole: read the configuration, open the port, run the full-screen terminal
// until ESC (visiting client mode on F2), then clear the screen and close the port.
#pragma once

#include <optional>
#include <string>

// Runs the terminal; `line` replaces the configured port's device (a path, tcp:HOST:PORT or
// exec:COMMAND). Returns the exit status of a normal end, 0; fatal conditions end the program.
int RunTerminal(const std::optional<std::string>& line);
