/*
 * Works out the text cursor's blink phase from the clock, caches one composed frame for each
 * phase, and finds the band of rows to redraw. The cached frames hold only for one display
 * generation.
 */
#include "platform/machine/shown_frames.h"

#include <algorithm>
#include <cstddef>

namespace platform {

bool BlinkOn(uint64_t now_ms) {
  return (now_ms / kBlinkHalfPeriodMs) % 2 == 0;
}

int MsToNextBlink(uint64_t now_ms) {
  // Always 1 to 229, never 0: at 300 ms, 300 % 229 is 71, so 158 ms remain.
  return static_cast<int>(kBlinkHalfPeriodMs - now_ms % kBlinkHalfPeriodMs);
}

bool CursorBlinks(const Display& display) {
  return display.mode == DisplayMode::Text && display.cursor_visible;
}

const Frame& BlinkFrames::For(const Display& display, bool blink_on) {
  if (display.generation != generation_) {
    // A new generation outdates both phases, but each is composed only when asked for.
    composed_ = {false, false};
    generation_ = display.generation;
  }
  const int phase = blink_on ? 1 : 0;
  if (!composed_[phase]) ComposeFrame(blink_on, frames_[phase]);
  composed_[phase] = true;
  return frames_[phase];
}

std::pair<int, int> ChangedRows(const Frame& frame, const std::vector<uint32_t>& shown) {
  const auto row_differs = [&](int row) {
    const size_t at = size_t(row) * frame.width_px;
    return !std::equal(frame.rgb.begin() + at, frame.rgb.begin() + at + frame.width_px,
                       shown.begin() + at);
  };
  int first = 0;
  while (first < frame.height_px && !row_differs(first)) ++first;
  // Stops at first, so equal frames give an empty band at the bottom.
  int last = frame.height_px;
  while (last > first && !row_differs(last - 1)) --last;
  return {first, last};
}

}  // namespace platform
