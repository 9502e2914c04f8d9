/*
 * Answers from the text of move_string alone whether a piece is picked, and turns its first two
 * characters into the pixel where XOR draws or removes the mark.
 */
#include "input/pick.h"

#include <cstring>

#include "core/record.h"
#include "images/load_image.h"
#include "mouse/mouse.h"
#include "platform/graphics/graphics.h"
#include "screen/board_drawing.h"
#include "screen/layout.h"

// Room for the six characters of "H2-E2\r" and the terminating zero, no more.
char move_string[7] = "";

namespace {

constexpr int kPickedLength = 3;
// The mark's top-left corner lies where a piece image's does.
constexpr int kMarkDx = RADIUS, kMarkDy = RADIUS - 1;

}  // namespace

bool Picked() {
  return std::strlen(move_string) >= kPickedLength;
}

void ToggleMark() {
  if (!Picked() || images::box_image == nullptr) return;
  const int16_t row = int16_t(move_string[1] - '0');
  const char file = TurnFile(red_bottom, move_string[0]);
  const int16_t y = TurnRow(red_bottom, row);
  platform::SetViewPort(0, 0, maxx, maxy, true);
  // The pointer must be down while the pixels under it change.
  mouse.Hide();
  platform::PutImage(xabs(file) - kMarkDx, yabs(y) - kMarkDy, images::box_image.get(),
                     platform::PutMode::kXor);
  mouse.Show();
}
