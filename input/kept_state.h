// The state client mode's input keeps for the whole run: the toggles' states, the picked piece and
// the last point pressed, and the command line being typed.
#pragma once

namespace input {

// The input's part of the kept state back to its value at program start.
void ResetKeptState();

}  // namespace input
