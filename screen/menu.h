// The command menu at the bottom right: five buttons that show the toggles' states and the keys of
// the commands. Absolute coordinates; callers set the full-screen viewport.
#pragma once

#include <cstdint>

// The state words of the three labelled toggles, indexed by the state in force (0 or 1).
extern const char* const kCoordLabel[2];  // "COORD OFF", "COORD ON"
extern const char* const kBellLabel[2];   // "BELL OFF", "BELL ON"
extern const char* const kTraceLabel[2];  // "TRACE OFF", "TRACE ON"

// The five buttons with their start labels.
void ShowMenu();
// Relabels the state part of button (x, y); the key name at its right end stays.
void ModifyMenu(int16_t x, int16_t y, const char* string);
