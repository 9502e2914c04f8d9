// The host in a browser tab (the WebAssembly build only): the picture on the page's <canvas>, keys
// and the pointer from the page, the bell through Web Audio, the line's failures as a line on the
// page. Its waits yield to the browser (Asyncify) until the time is up or the page has something:
// a key, a pointer report, bytes or a close on a WebSocket line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/host.h"
#include "platform/machine/shown_frames.h"

namespace platform {

class WebHost : public Host {
 public:
  WebHost();

  void TakeEvents() override;
  void Present(const Display& display) override;
  // The descriptors mean nothing in a browser: the page's events end the wait.
  void Wait(const std::vector<int>& fds, int timeout_ms) override;
  void Bell() override;
  void ShowLineFailure(const std::string& message) override;
  void ShowLineRestored() override;
  bool TakeEventsIsCheap() const override { return true; }
  bool NeedsRefresh(uint64_t now_ms) const override;

 private:
  void TakeKeyDown(const std::string& key, unsigned modifier_bits);
  void PresentText(const Display& display, bool blink_on);
  void PresentGraphics(const Display& display);
  // Makes the canvas this size for this mode; whether it was another (all is to be put).
  bool SizeCanvas(int width_px, int height_px, DisplayMode mode);

  BlinkFrames frames_;
  std::vector<uint32_t> shown_rgb_;            // the text picture on show, 0xRRGGBB
  std::vector<uint8_t> shown_indices_;         // the graphics picture on show, palette indices
  std::array<uint32_t, 16> shown_colours_{};   // its palette, 0xRRGGBB
  std::array<uint32_t, 16> canvas_colours_{};  // the same in the canvas's byte order
  std::vector<uint32_t> rgba_;                 // the picture on show in the canvas's byte order
  DisplayMode shown_mode_ = DisplayMode::Text;
  int width_px_ = 0;
  int height_px_ = 0;
  bool blink_on_ = true;
  bool pointer_hidden_ = false;
  bool presented_ = false;
  uint64_t last_yield_ms_ = 0;
  uint64_t last_put_ms_ = 0;       // when the canvas last took a picture
  bool waited_since_put_ = false;  // the program has waited (not only yielded) since
  bool held_back_ = false;         // the last picture presented is not on the canvas yet
  uint32_t quiet_until_tick_ = 0;  // before this timer tick a bell adds no tone
};

}  // namespace platform
