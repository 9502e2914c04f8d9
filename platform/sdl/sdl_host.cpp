#include "platform/sdl/sdl_host.h"

#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/console/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/shown_frames.h"
#include "platform/mousedrv/pointer_input.h"
#include "platform/program/program.h"
#include "platform/sdl/bell_tone.h"
#include "platform/sdl/detail/sdl_input_map.h"
#include "platform/sdl/detail/sdl_x11_fd.h"
#include "platform/sdl/detail/window_geometry.h"

namespace platform {

namespace {

// Without a display-connection descriptor to poll, window events are looked at this often.
constexpr int kWaitSliceMs = 4;
constexpr int kAudioRateHz = 48000;
constexpr int16_t kBellAmplitude = 6000;
// Silence after each tone, so that bells in a row are heard as separate beeps.
constexpr int kBellGapMs = 40;

// SDL leaves the program's own handlers of SIGINT and SIGTERM alone.
void SetSdlHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // With an X display and no Wayland display named, a probe of Wayland can only fail, and it says
  // so on standard error, which is the program's own.
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("DISPLAY") != nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
}

struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;

// One SDL subsystem, held while the object lives.
class Subsystem {
 public:
  explicit Subsystem(Uint32 flags) : flags_(flags), ok_(SDL_InitSubSystem(flags) == 0) {}
  ~Subsystem() {
    if (ok_) SDL_QuitSubSystem(flags_);
  }
  Subsystem(const Subsystem&) = delete;
  Subsystem& operator=(const Subsystem&) = delete;
  bool ok() const { return ok_; }

 private:
  Uint32 flags_;
  bool ok_;
};

bool DisplayConnectionLost(int fd) {
  if (fd < 0) return false;
  pollfd polled{fd, 0, 0};
  return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// What ALSA says about a machine without a sound card, at length; for the bell that is no
// failure.
void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Hands ALSA's messages to IgnoreAlsaMessage. The sound device opens on a thread of its own
// while the program may be writing to standard error, so the program's standard error is left
// alone. SDL loads the library itself and the loader gives it this same copy; it stays loaded,
// as the handler must outlive every use.
void QuietAlsa() {
  static const bool quiet = [] {
    void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    const auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    return set && set(IgnoreAlsaMessage) == 0;
  }();
  (void)quiet;
}

[[noreturn]] void WindowFailure(const char* what) {
  std::fprintf(stderr, "%s: cannot open the window (%s: %s)\n", ProgramName().c_str(), what,
               SDL_GetError());
  Exit(ExitStatus::kFailure);
}

// A window's size in its own units and the part of its surface that is seen, in pixels (they
// differ on a high-density screen). `server_size` is the X11 server's own size of the window, when
// known: what is seen of the surface is its top-left part of that size, whatever size SDL believes
// the window has (a full-screen request that no window manager carried out); X11 window units are
// pixels.
std::pair<SizePx, SizePx> WindowAndOutputSizes(SDL_Window* sdl_window,
                                               const std::optional<SizePx>& server_size) {
  SizePx window;
  SDL_GetWindowSize(sdl_window, &window.width_px, &window.height_px);
  SizePx output = window;
  if (SDL_Surface* surface = SDL_GetWindowSurface(sdl_window)) output = {surface->w, surface->h};
  if (server_size) {
    output = {std::min(output.width_px, server_size->width_px),
              std::min(output.height_px, server_size->height_px)};
    window = output;
  }
  return {window, output};
}

}  // namespace

struct SdlHost::Video {
  Subsystem subsystem{SDL_INIT_VIDEO};  // first, so that it goes last
  WindowPtr window;
  // The frame on show, kept to find what the next one changes; `picture_surface` wraps it for
  // blitting.
  std::vector<uint32_t> shown = std::vector<uint32_t>(size_t{kGraphicsWidthPx} * kGraphicsHeightPx);
  SurfacePtr picture_surface;
  SizePx picture;  // the size of the picture on show
  bool full_screen = false;
  bool blink_on = true;  // the cursor's phase in the frame on show
  bool redraw = false;   // the window was uncovered or resized: draw it all again
  bool pointer_hidden = false;
  uint32_t sdl_buttons = 0;
  int connection_fd = -1;
  // The X11 server's size of the window, asked again whenever the whole window is drawn (a size
  // change, an exposure, a full-screen toggle): one round trip each time, none a frame.
  std::optional<SizePx> server_size;
};

struct SdlHost::Audio {
  Subsystem subsystem{SDL_INIT_AUDIO};
  SDL_AudioDeviceID device = 0;
  std::vector<int16_t> bell;  // one tone and the gap after it

  Audio() = default;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;
  ~Audio() {
    if (device != 0) SDL_CloseAudioDevice(device);
  }
};

SdlHost::SdlHost(int scale, std::string name)
    : scale_(std::max(scale, 1)), name_(std::move(name)), title_(name_) {}

SdlHost::~SdlHost() {
  if (audio_opening_.valid()) TakeOpenedAudio();
  if (video_ && DisplayConnectionLost(video_->connection_fd)) {
    // The display server is gone and Xlib is ending the program: any call that still talks to
    // the server would wait for its answer forever, so the window is left to the OS.
    static_cast<void>(video_.release());
    audio_.reset();
    return;
  }
  const bool used = video_ || audio_;
  video_.reset();
  audio_.reset();
  if (used) SDL_Quit();
}

bool SdlHost::DisplayAvailable() {
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return false;
  }
  SetSdlHints();
  const bool was_running = SDL_WasInit(0) != 0;
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!was_running) SDL_Quit();
  return ok;
}

namespace {

// The window's scale for `picture`: the asked one, or the largest below it that fits the screen's
// usable part (`usable`, when it is known).
struct WindowFit {
  int scale = 1;
  SizePx usable;
};
WindowFit FitScale(SDL_Window* window, SizePx picture, int scale) {
  SDL_Rect usable;
  const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetDisplayUsableBounds(std::max(display, 0), &usable) != 0) return {scale, {}};
  while (scale > 1 &&
         (picture.width_px * scale > usable.w || picture.height_px * scale > usable.h)) {
    --scale;
  }
  return {scale, {usable.w, usable.h}};
}

// Gives the window its new size and keeps it whole on the screen, as it was placed at the start:
// without a window manager nothing else would, and a window grown at its place (the text console's
// height to the graphics screen's) would hang below the screen's edge. The window manager's frame,
// when there is one, stays on the screen too.
void ResizeWindow(SDL_Window* window, SizePx size) {
  SDL_SetWindowSize(window, size.width_px, size.height_px);
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable) != 0)
    return;
  int x = 0, y = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(window, &x, &y);
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0)
    top = left = bottom = right = 0;
  const RectPx framed{x - left, y - top, size.width_px + left + right,
                      size.height_px + top + bottom};
  const PointPx at = KeepOnScreen(framed, {usable.x, usable.y, usable.w, usable.h});
  if (at.x != framed.x || at.y != framed.y) SDL_SetWindowPosition(window, at.x + left, at.y + top);
}

}  // namespace

SizePx SdlHost::WindowSizeFor(SDL_Window* window, SizePx picture) {
  const WindowFit fit = FitScale(window, picture, scale_);
  // Once for each scale it comes down to: the text console and the graphics screen may differ.
  if (fit.scale < scale_ && fit.scale != said_scale_) {
    std::fprintf(
        stderr, "%s: --scale %d does not fit the screen (%dx%d); the window is at scale %d\n",
        ProgramName().c_str(), scale_, fit.usable.width_px, fit.usable.height_px, fit.scale);
    said_scale_ = fit.scale;
  }
  return {picture.width_px * fit.scale, picture.height_px * fit.scale};
}

void SdlHost::OpenWindow(SizePx picture) {
  SetSdlHints();
  auto video = std::make_unique<Video>();
  if (!video->subsystem.ok()) WindowFailure("video");
  // The picture is scaled into the window's own surface rather than through a renderer: a
  // renderer redraws the whole window for a blinking cursor, which on a machine without a
  // graphics chip (a software OpenGL, as under Xvfb) costs far more than a frame's worth of CPU.
  // On X11 the surface is shared memory with the server; elsewhere SDL picks its own way.
  if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  const SizePx size = WindowSizeFor(nullptr, picture);
  // Hidden until the first frame is drawn, so that no empty window flashes up.
  video->window.reset(SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, size.width_px, size.height_px,
                                       SDL_WINDOW_HIDDEN));
  if (!video->window) WindowFailure("window");
  video->picture_surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(
      video->shown.data(), kGraphicsWidthPx, kGraphicsHeightPx, 32,
      kGraphicsWidthPx * int{sizeof(uint32_t)}, SDL_PIXELFORMAT_RGB888));
  if (!video->picture_surface) WindowFailure("surface");
  video->picture = picture;
  video->redraw = true;
  video->connection_fd = DisplayConnectionFd(video->window.get());
  SDL_StartTextInput();
  video_ = std::move(video);
  if (!audio_ && !audio_failed_ && !audio_opening_.valid())
    audio_opening_ = std::async(std::launch::async, [] {
      std::unique_ptr<Audio> audio = OpenAudio();
      // What SDL keeps for a thread of its own making (its error text) goes with this one too.
      SDL_TLSCleanup();
      return audio;
    });
}

void SdlHost::Present(const Display& display) {
  const bool blink_on = BlinkOn(NowMs());
  const Frame& frame = frames_.For(display, blink_on);
  const SizePx picture{frame.width_px, frame.height_px};
  const bool first = !video_;
  if (first) OpenWindow(picture);
  Video& v = *video_;
  if (!(picture == v.picture)) {
    v.picture = picture;
    v.redraw = true;
    if (!v.full_screen) ResizeWindow(v.window.get(), WindowSizeFor(v.window.get(), picture));
  }
  Draw(frame);
  if (first) SDL_ShowWindow(v.window.get());
  v.blink_on = blink_on;
  if (display.overlay.hide_host_pointer != v.pointer_hidden) {
    v.pointer_hidden = display.overlay.hide_host_pointer;
    SDL_ShowCursor(v.pointer_hidden ? SDL_DISABLE : SDL_ENABLE);
  }
  ApplyPendingWarp();
}

void SdlHost::Draw(const Frame& frame) {
  Video& v = *video_;
  SDL_Surface* target = SDL_GetWindowSurface(v.window.get());
  if (target == nullptr) return;
  if (v.redraw) {
    SizePx server;
    v.server_size.reset();
    if (ServerWindowSize(v.window.get(), server.width_px, server.height_px)) v.server_size = server;
  }
  const SizePx output = WindowAndOutputSizes(v.window.get(), v.server_size).second;
  const RectPx placed = PlacePicture(output, v.picture);
  // Only a whole-number scale maps a band of rows onto whole rows of the window.
  const bool whole_scale = placed.height_px % v.picture.height_px == 0;
  auto [first, last] =
      v.redraw || !whole_scale ? std::pair{0, frame.height_px} : ChangedRows(frame, v.shown);
  if (first == last) return;
  std::copy(frame.rgb.begin() + ptrdiff_t(first) * frame.width_px,
            frame.rgb.begin() + ptrdiff_t(last) * frame.width_px,
            v.shown.begin() + ptrdiff_t(first) * frame.width_px);
  if (v.redraw) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  const int scale_y = whole_scale ? placed.height_px / v.picture.height_px : 1;
  SDL_Rect source{0, first, frame.width_px, last - first};
  SDL_Rect band{placed.x, placed.y + first * scale_y, placed.width_px, (last - first) * scale_y};
  if (!whole_scale) band = {placed.x, placed.y, placed.width_px, placed.height_px};
  SDL_Rect blit_target = band;  // SDL_BlitScaled clips it in place
  SDL_BlitScaled(v.picture_surface.get(), &source, target, &blit_target);
  if (v.redraw) {
    SDL_UpdateWindowSurface(v.window.get());
  } else {
    SDL_UpdateWindowSurfaceRects(v.window.get(), &band, 1);
  }
  v.redraw = false;
}

bool SdlHost::NeedsRefresh(uint64_t now_ms) const {
  if (!video_) return false;
  if (video_->redraw) return true;
  return CursorBlinks(DisplayAsDrawn()) && BlinkOn(now_ms) != video_->blink_on;
}

void SdlHost::ToggleFullScreen() {
  Video& v = *video_;
  v.full_screen = !v.full_screen;
  SDL_SetWindowFullscreen(v.window.get(), v.full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!v.full_screen) ResizeWindow(v.window.get(), WindowSizeFor(v.window.get(), v.picture));
  v.redraw = true;
}

void SdlHost::WarpPointer(int x, int y) {
  if (video_) pending_warp_ = {x, y};
}

void SdlHost::ApplyPendingWarp() {
  if (!video_ || !pending_warp_) return;
  Video& v = *video_;
  const auto [x, y] = *pending_warp_;
  pending_warp_.reset();
  // Only a pointer that is over our window belongs to us to move.
  if (SDL_GetMouseFocus() != v.window.get()) return;
  const auto [window, output] = WindowAndOutputSizes(v.window.get(), v.server_size);
  const PointPx at = PictureToWindow(x, y, window, output, v.picture);
  SDL_WarpMouseInWindow(v.window.get(), at.x, at.y);
  warped_to_ = {at.x, at.y};
}

void SdlHost::DeliverPointerAt(int x, int y) {
  Video& v = *video_;
  const auto [window, output] = WindowAndOutputSizes(v.window.get(), v.server_size);
  const PointPx at = WindowToPicture(x, y, window, output, v.picture);
  DeliverPointer({at.x, at.y, PointerButtonsOf(v.sdl_buttons)});
}

void SdlHost::HandleEvent(const SDL_Event& event) {
  Video& v = *video_;
  switch (event.type) {
    case SDL_QUIT:
      RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) RequestQuit();
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        v.redraw = true;
      }
      // Keys released while another window had the focus would otherwise stay held.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
          event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        SetShiftState(ShiftStateOf(SDL_GetModState()));
      }
      break;
    case SDL_KEYDOWN: {
      SetShiftState(ShiftStateOf(event.key.keysym.mod));
      const KeyAction action = MapKeyDown(event.key.keysym.sym, event.key.keysym.mod);
      switch (action.kind) {
        case KeyAction::Kind::kKey:
          PushKey(action.code);
          break;
        case KeyAction::Kind::kExtendedKey:
          PushExtendedKey(action.code);
          break;
        case KeyAction::Kind::kToggleFullScreen:
          if (event.key.repeat == 0) ToggleFullScreen();
          break;
        case KeyAction::Kind::kNothing:
          break;
      }
      break;
    }
    case SDL_KEYUP:
      SetShiftState(ShiftStateOf(event.key.keysym.mod));
      break;
    case SDL_TEXTINPUT:
      for (uint8_t code : MapTextInput(event.text.text, SDL_GetModState())) PushKey(code);
      break;
    case SDL_MOUSEMOTION:
      // The user's hand wins over a warp not yet done; the motion a warp makes is not the user's.
      if (warped_to_ != std::pair{event.motion.x, event.motion.y}) pending_warp_.reset();
      v.sdl_buttons = event.motion.state;
      DeliverPointerAt(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Tracked per event, not read from SDL's current state, so that a quick click that is
      // pressed and released within one batch of events still arrives as a press.
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        v.sdl_buttons |= SDL_BUTTON(event.button.button);
      } else {
        v.sdl_buttons &= ~SDL_BUTTON(event.button.button);
      }
      DeliverPointerAt(event.button.x, event.button.y);
      break;
    default:
      break;
  }
}

void SdlHost::TakeEvents() {
  if (!video_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

void SdlHost::Wait(const std::vector<int>& fds, int timeout_ms) {
  ApplyPendingWarp();
  if (!video_) {
    WaitForFds(fds, timeout_ms);
    return;
  }
  // Pumping moves everything the display server has sent into SDL's queue, so what poll() then
  // sees on the connection is new.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  // Back in time for the cursor's next blink, however long the caller would wait.
  if (CursorBlinks(DisplayAsDrawn())) {
    timeout_ms = std::min(timeout_ms, MsToNextBlink(NowMs()));
  }
  if (video_->connection_fd >= 0) {
    std::vector<int> all = fds;
    all.push_back(video_->connection_fd);
    WaitForFds(all, timeout_ms);
  } else {
    WaitForFds(fds, std::min(timeout_ms, kWaitSliceMs));
  }
}

std::unique_ptr<SdlHost::Audio> SdlHost::OpenAudio() {
  QuietAlsa();
  auto audio = std::make_unique<Audio>();
  if (!audio->subsystem.ok()) return nullptr;
  SDL_AudioSpec wanted{};
  wanted.freq = kAudioRateHz;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  SDL_AudioSpec obtained;
  audio->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (audio->device == 0) return nullptr;
  audio->bell = SquareTone(kAudioRateHz, kBellFrequencyHz, kBellDurationMs, kBellAmplitude);
  audio->bell.resize(audio->bell.size() + size_t{kAudioRateHz} * kBellGapMs / 1000, 0);
  SDL_PauseAudioDevice(audio->device, 0);
  return audio;
}

void SdlHost::TakeOpenedAudio() {
  audio_ = audio_opening_.get();
  // A machine without sound rings silently; one attempt is enough.
  audio_failed_ = !audio_;
}

void SdlHost::Bell() {
  if (audio_opening_.valid()) {
    TakeOpenedAudio();
  } else if (!audio_ && !audio_failed_) {
    audio_ = OpenAudio();
    audio_failed_ = !audio_;
  }
  if (!audio_) return;
  const auto bytes = static_cast<Uint32>(audio_->bell.size() * sizeof(int16_t));
  // A burst of bells must not queue minutes of sound: one tone waiting behind the one playing.
  if (SDL_GetQueuedAudioSize(audio_->device) > bytes) return;
  SDL_QueueAudio(audio_->device, audio_->bell.data(), bytes);
}

void SdlHost::ShowLineFailure(const std::string& message) {
  title_ = name_ + " - " + message;
  if (video_) SDL_SetWindowTitle(video_->window.get(), title_.c_str());
}

void SdlHost::ShowLineRestored() {
  title_ = name_;
  if (video_) SDL_SetWindowTitle(video_->window.get(), title_.c_str());
}

}  // namespace platform
