// The state the drawing keeps for the whole run: whether the coordinate labels are shown, the
// server pane's next line and the 8x8 font's cell.
#pragma once

namespace screen {

// The screen's part of the kept state back to its value at program start.
void ResetKeptState();

}  // namespace screen
