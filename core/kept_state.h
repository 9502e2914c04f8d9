// The state core keeps for the whole run: the game shown (its position, record, orientation and
// what its lines show), the password prompt and the user's name typed at the login prompt.
#pragma once

namespace core {

// Core's part of the kept state back to its value at program start (a name given on the command
// line stays: it is the program's setting, not its state).
void ResetKeptState();

}  // namespace core
