// Terminal mode as a whole: read the configuration, open the port, run the full-screen terminal
// until ESC (visiting client mode on F2), then clear the screen and close the port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reads the configuration and opens the configured port, `line` replacing its device (a path,
// tcp:HOST:PORT or exec:COMMAND); nothing needs a host yet, so a machine without a display still
// hears what is wrong. A bad configuration value ends the program with its message; a port that
// cannot be opened with OpenFailureText on standard error. Either way the status is 1.
void OpenConfiguredPort(const std::optional<std::string>& line);
// What is said when port `port_number` could not be opened, `error` being the kit's reason
// (LastOpenError): "Unable to access port N", then a line with the reason, which for a network
// line names the server tried; when no line was given (the configured device), one more line on
// how to reach the practice server or a server of one's choosing instead.
std::string OpenFailureText(int port_number, const std::optional<std::string>& line,
                            const std::string& error);
// One pass of the terminal's loop: a key (F2 visits client mode), the received bytes that go with
// it, then the line's notices. Returns -1 once ESC (or a quit request) ends the terminal, 1 after
// F2, else 0.
int16_t TerminalPass();
// Runs the terminal on the open port. Returns the exit status of a normal end, 0; fatal conditions
// end the program.
int RunTerminal();
