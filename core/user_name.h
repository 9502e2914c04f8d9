// Who the user is on the server, for the games in which the user plays black: the name given on
// the command line, or else the last line typed at the server's "login: " prompt (in terminal mode
// or in client mode). A name typed there is kept for the whole run, through a line opened again,
// until another is typed at the prompt.
#pragma once

#include <string>
#include <string_view>

namespace user_name {

// The name given on the command line; it wins over any typed at the prompt. Empty: none given.
void Give(std::string name);
// Every byte received, in the order it came (terminal mode's and client mode's readers both).
void NoteReceived(char c);
void NoteReceived(std::string_view bytes);
// A typed line (without its CR) has gone to the server: sent while the server's last text asked
// "login: ", it is the user's name, its blanks around it taken off.
void LineSent(std::string_view line);
// Whether `name` is the user's, whatever the letters' case, as the server compares names. False
// while no name is known.
bool Is(std::string_view name);
// As at program start: no name typed, no prompt seen. A name given stays.
void Reset();

}  // namespace user_name
