// The state that client mode keeps for the whole run, across its visits: the game shown with its
// record and clocks, the board's orientation, the toggles, the picked piece, the command line being
// typed, the line being collected and the server pane's place. Each floor resets its own part;
// this is where they all are reset together, so that a fresh program's state can be had again.
#pragma once

// Every part of the kept state back to its value at program start. The program starts from it;
// tests and runs that follow one another in one process start each from it too.
void ResetKeptState();
