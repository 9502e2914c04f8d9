/*
 * Keeps the pick as text in move_string, whose length alone tells whether a piece is picked.
 */
#include "input/pick.h"

#include <cstring>

#include "core/record.h"
#include "screen/board_drawing.h"

// Holds six characters, as in "H2-E2\r", and the terminating zero.
char move_string[7] = "";

namespace {

constexpr int kPickedLength = 3;

}  // namespace

bool Picked() {
  return std::strlen(move_string) >= kPickedLength;
}

void ToggleMark() {
  if (!Picked()) return;
  const int16_t row = int16_t(move_string[1] - '0');
  PutPickMark(TurnFile(red_bottom, move_string[0]), TurnRow(red_bottom, row));
}
