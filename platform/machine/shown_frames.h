// What a host with a window keeps of the frames it shows: the picture composed once for each phase
// of the blinking text cursor while the display stays the same (an idle blinking cursor then costs
// no composing), when the cursor blinks, and the band of rows that changed since the frame on show.
// The SDL window and the browser's canvas both draw through it.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/machine/display.h"

namespace platform {

// The VGA blinks its cursor every 16 frames at 70 Hz: about 229 ms on, 229 ms off.
constexpr uint64_t kBlinkHalfPeriodMs = 229;

// The cursor's phase at `now_ms`: on in the first half of each period.
bool BlinkOn(uint64_t now_ms);
// Milliseconds from `now_ms` to the cursor's next change of phase.
int MsToNextBlink(uint64_t now_ms);
// Whether `display` shows a blinking cursor at all.
bool CursorBlinks(const Display& display);

// The display's picture in either cursor phase; their storage is used again.
class BlinkFrames {
 public:
  const Frame& For(const Display& display, bool blink_on);

 private:
  std::array<Frame, 2> frames_;  // by cursor phase: off, on
  std::array<bool, 2> composed_ = {false, false};
  uint64_t generation_ = 0;  // the display generation they show
};

// The rows of `frame` that differ from `shown` (the frame on show, as many pixels), as
// [first, last); empty when none does.
std::pair<int, int> ChangedRows(const Frame& frame, const std::vector<uint32_t>& shown);

}  // namespace platform
