// The host on a real machine: one SDL2 window showing the text console or the graphics screen,
// whole-number scaled, with the keyboard, the mouse, the bell as a short tone, and the window
// title for line failures. The window opens only when the program first draws.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/host.h"
#include "platform/machine/shown_frames.h"
#include "platform/program/program.h"
#include "platform/sdl/detail/window_geometry.h"

union SDL_Event;
struct SDL_Window;

namespace platform {

class SdlHost : public Host {
 public:
  static constexpr int kDefaultScale = 2;
  // `name` titles the window.
  explicit SdlHost(int scale = kDefaultScale, std::string name = ProgramName());
  ~SdlHost() override;

  // Whether a window can be opened here at all (a display server is reachable); lets a program
  // choose between this host and the headless one before anything is drawn.
  static bool DisplayAvailable();

  void TakeEvents() override;
  void Present(const Display& display) override;
  void Wait(const std::vector<int>& fds, int timeout_ms) override;
  void Bell() override;
  void ShowLineFailure(const std::string& message) override;
  void ShowLineRestored() override;
  bool NeedsRefresh(uint64_t now_ms) const override;
  void WarpPointer(int x, int y) override;

 private:
  void OpenWindow(SizePx picture);
  // The window's size for `picture` at the asked scale, or the largest below it that fits the
  // screen; a scale brought down is said in one line on standard error.
  SizePx WindowSizeFor(SDL_Window* window, SizePx picture);
  // The sound device, or nothing on a machine without one. Opening it can take a tenth of a
  // second, so a window starts it beside itself and the first bell does not hold the loop up.
  struct Audio;
  static std::unique_ptr<Audio> OpenAudio();
  void TakeOpenedAudio();
  // Scales the frame into the window, only the rows that changed unless all must be drawn.
  void Draw(const Frame& frame);
  void HandleEvent(const SDL_Event& event);
  void ToggleFullScreen();
  // Reports the pointer at window position (x, y) with the buttons now held.
  void DeliverPointerAt(int x, int y);
  // Moves the system's pointer to where the program last put its own, if it has not since.
  void ApplyPendingWarp();

  struct Video;  // the window and the picture scaled into it, once the program has drawn
  std::unique_ptr<Video> video_;
  std::unique_ptr<Audio> audio_;  // once the bell has rung
  std::future<std::unique_ptr<Audio>> audio_opening_;
  bool audio_failed_ = false;
  BlinkFrames frames_;
  // A warp is a round trip to the display server: a program that moves the pointer with every
  // move of a replayed game would wait on it more than it works. The pointer is seen only in
  // frames, so it goes to the last place asked, once a frame and before any wait.
  std::optional<std::pair<int, int>> pending_warp_;  // picture position
  std::optional<std::pair<int, int>> warped_to_;     // window position of the last warp done
  int scale_;
  int said_scale_ = 0;  // the scale last said as brought down
  std::string name_;
  std::string title_;
};

}  // namespace platform
