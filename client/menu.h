// The command menu at the bottom right: five buttons that show the toggles' states and the keys of
// the commands. Absolute coordinates; callers set the full-screen viewport.
#pragma once

#include <cstdint>

// The five buttons with their labels: the toggles' current states (the start labels until a toggle
// is used).
void ShowMenu();
// Relabels the state part of button (x, y); the key name at its right end stays.
void ModifyMenu(int16_t x, int16_t y, const char* string);
