/*
 * Echoes the typed line one character at a time, with the caller keeping the x position, and
 * shifts the line left through a memory copy when it is full.
 */
#include "screen/command_pane.h"

#include <new>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"
#include "platform/program/program.h"
#include "screen/colors.h"
#include "screen/layout.h"
#include "screen/panes.h"
#include "screen/viewport.h"

namespace {

constexpr char kSolidBlock = char(219);

[[noreturn]] void NoHeapInGraphics() {
  platform::OutText("not enough heap space");
  platform::ReadKey();
  platform::Exit(platform::ExitStatus::kFailure);
}

}  // namespace

void EchoChar(int16_t x, int16_t y, char c) {
  const char text[2] = {c, '\0'};
  platform::OutTextXY(x, y, text);
}

// Leaves SCREENC as the drawing colour, so a caller must set the text colour again before the next
// echo.
void BlankEchoChar(int16_t x, int16_t y) {
  platform::SetColor(SCREENC);
  EchoChar(x, y, kSolidBlock);
}

// With W 8 pixels wide, x 160 to 375 (216 pixels, 27 characters) moves to x 0, and 216 is
// returned.
int16_t ScrollCommandPane() {
  const int w = platform::TextWidth("W");
  const int left = kPoolScrollChars * w;
  std::vector<uint8_t> image;
  try {
    image.resize(platform::ImageSize(left, 0, kPoolEdge, th - 1));
  } catch (const std::bad_alloc&) {
    NoHeapInGraphics();
  }
  platform::GetImage(left, 0, kPoolEdge, th - 1, image.data());
  platform::PutImage(0, 0, image.data(), platform::PutMode::kCopy);
  {
    // The Pool constants are absolute, so the bar needs the whole screen; the inner scope ends the
    // saver before the return.
    const screen::ViewportSaver whole_screen;
    platform::SetFillColor(SCREENC);
    platform::Bar(kPoolCharsAfterScroll * w, PoolY1, PoolX2, PoolY2);
  }
  return int16_t(kPoolCharsAfterScroll * w);
}
