// The SDL host on SDL's dummy video driver: the window opens at the first frame, shows the frame
// (only the changed rows redrawn, letterboxed in full screen), blinks the cursor, and turns SDL's
// events into keys, shift state, pointer reports and the quit request.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"
#include "platform/mousedrv/pointer_input.h"
#include "platform/program/program.h"
#include "platform/sdl/bell_tone.h"
#include "platform/sdl/sdl_host.h"

namespace platform {
namespace {

// The dummy driver's screen is 1024x768, too small for 2x: the window falls back to 1x.
constexpr int kDummyScreenWidth = 1024;
constexpr int kDummyScreenHeight = 768;

std::vector<PointerReport> reports;
void RecordPointer(const PointerReport& report) {
  reports.push_back(report);
}

class SdlHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void SetUp() override {
    UseSteppedClock();
    ResetConsole();
    TheDisplay().mode = DisplayMode::Text;
    TheDisplay().overlay = {};
    ClearKeys();
    SetShiftState(0);
    reports.clear();
    SetPointerSink(RecordPointer);
  }
  void TearDown() override {
    SetPointerSink(nullptr);
    UseRealClock();
  }

  // The window the host opened; ids start again at 1 each time SDL starts.
  static SDL_Window* HostWindow() {
    for (Uint32 id = 1; id < 16; ++id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    }
    return nullptr;
  }

  // Whether the window shows `frame` at 1x with its top-left corner at (left, top) and black
  // around it.
  static ::testing::AssertionResult ShowsFrame(const Frame& frame, int left = 0, int top = 0) {
    SDL_Window* window = HostWindow();
    if (window == nullptr) return ::testing::AssertionFailure() << "no window";
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
      return ::testing::AssertionFailure() << "no 32-bit window surface";
    }
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
      for (int x = 0; x < surface->w; ++x) {
        const int fx = x - left;
        const int fy = y - top;
        const bool inside = fx >= 0 && fy >= 0 && fx < frame.width_px && fy < frame.height_px;
        const uint32_t want = inside ? frame.rgb[size_t(fy) * frame.width_px + fx] : 0;
        Uint8 r, g, b;
        SDL_GetRGB(row[x], surface->format, &r, &g, &b);
        const uint32_t got = uint32_t{r} << 16 | uint32_t{g} << 8 | b;
        if (got != want) {
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event KeyDown(SDL_Keycode sym, uint16_t mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
  }
  static SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.x = x;
    event.button.y = y;
    return event;
  }
  static std::vector<int> ReadAllKeys() {
    std::vector<int> codes;
    while (KeysQueued() > 0) codes.push_back(ReadKey());
    return codes;
  }
};

TEST_F(SdlHostTest, DisplayAvailableLooksWithoutLeavingSdlRunning) {
  EXPECT_TRUE(SdlHost::DisplayAvailable());
  EXPECT_EQ(SDL_WasInit(0), 0u);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(SdlHost::DisplayAvailable());
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(SdlHost::DisplayAvailable());
  EXPECT_EQ(SDL_WasInit(0), 0u);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST_F(SdlHostTest, NoWindowBeforeTheFirstFrameThenOneOfThePicturesSize) {
  SetProgramName("xjclient");  // the window is titled with the program's name
  SdlHost host(2);
  host.TakeEvents();
  host.Wait({}, 0);
  host.ShowLineFailure("the line is gone");
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(host.NeedsRefresh(0));

  CPuts("hello");
  host.Present(TheDisplay());
  SDL_Window* window = HostWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "xjclient - the line is gone");
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  ASSERT_LT(kDummyScreenHeight, kTextHeightPx * 2);
  EXPECT_EQ(width, kTextWidthPx);
  EXPECT_EQ(height, kTextHeightPx);
}

TEST_F(SdlHostTest, ShowsEachFrameAndResizesForGraphics) {
  SdlHost host(1);
  TextBackground(1);
  ClrScr();
  CPuts("first line");
  host.Present(TheDisplay());
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true)));

  // A change low on the screen: only those rows are redrawn, the rest must stay right.
  GotoXY(70, 24);
  CPuts("\xDB\xB1 x");
  host.Present(TheDisplay());
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true)));

  Display& display = TheDisplay();
  display.mode = DisplayMode::Graphics;
  for (size_t i = 0; i < display.pixels.size(); ++i) display.pixels[i] = (i * 7 + i / 640) % 16;
  display.Touch();
  host.Present(display);
  int width = 0, height = 0;
  SDL_GetWindowSize(HostWindow(), &width, &height);
  EXPECT_EQ(width, kGraphicsWidthPx);
  EXPECT_EQ(height, kGraphicsHeightPx);
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true)));

  display.mode = DisplayMode::Text;
  display.Touch();
  host.Present(display);
  SDL_GetWindowSize(HostWindow(), &width, &height);
  EXPECT_EQ(height, kTextHeightPx);
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true)));
}

// The window grows from the text console to the graphics screen where it is: placed low on the
// screen (by a user, or by nothing at all), it moves up just enough to stay whole, and it stays
// there when it shrinks again.
TEST_F(SdlHostTest, AWindowThatGrowsIsKeptWholeOnTheScreen) {
  SdlHost host(1);
  CPuts("low");
  host.Present(TheDisplay());
  SDL_Window* window = HostWindow();
  ASSERT_NE(window, nullptr);
  constexpr int kLeft = 100;
  SDL_SetWindowPosition(window, kLeft, kDummyScreenHeight - kTextHeightPx);

  Display& display = TheDisplay();
  display.mode = DisplayMode::Graphics;
  display.Touch();
  host.Present(display);
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  ASSERT_EQ(height, kGraphicsHeightPx);
  EXPECT_EQ(x, kLeft);
  EXPECT_EQ(y + height, kDummyScreenHeight) << "the window's bottom is off the screen";
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true)));

  display.mode = DisplayMode::Text;
  display.Touch();
  host.Present(display);
  SDL_GetWindowPosition(window, &x, &y);
  EXPECT_EQ(x, kLeft);
  EXPECT_EQ(y, kDummyScreenHeight - kGraphicsHeightPx);
}

TEST_F(SdlHostTest, CursorBlinkAsksForFramesInTextModeOnly) {
  SdlHost host(1);
  CPuts("abc");
  host.Present(TheDisplay());  // at 0 ms: the cursor is on
  EXPECT_FALSE(host.NeedsRefresh(100));
  EXPECT_TRUE(host.NeedsRefresh(229));
  AdvanceClock(229);
  host.Present(TheDisplay());
  EXPECT_TRUE(ShowsFrame(ComposeFrame(false)));
  EXPECT_FALSE(host.NeedsRefresh(300));
  EXPECT_TRUE(host.NeedsRefresh(458));

  TheDisplay().cursor_visible = false;
  EXPECT_FALSE(host.NeedsRefresh(458));
  TheDisplay().cursor_visible = true;
  TheDisplay().mode = DisplayMode::Graphics;
  EXPECT_FALSE(host.NeedsRefresh(458));
}

TEST_F(SdlHostTest, KeysAndTextArriveAsPcCodesWithTheShiftState) {
  SdlHost host(1);
  host.Present(TheDisplay());
  Push(KeyDown(SDLK_F2, KMOD_NONE));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "a\xC3\xA9", sizeof text.text.text);
  Push(text);
  Push(KeyDown(SDLK_a, KMOD_NONE));  // its character came as text: not again
  Push(KeyDown(SDLK_c, KMOD_LCTRL));
  Push(KeyDown(SDLK_RETURN, KMOD_NONE));
  Push(KeyDown(SDLK_LSHIFT, KMOD_LSHIFT));
  host.TakeEvents();
  EXPECT_EQ(ReadAllKeys(), (std::vector<int>{0, 60, 'a', 130, 3, 13}));
  EXPECT_EQ(ShiftState(), shift::kLeftShift);

  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.sym = SDLK_LSHIFT;
  Push(up);
  host.TakeEvents();
  EXPECT_EQ(ShiftState(), 0);
}

TEST_F(SdlHostTest, AltEnterGoesFullScreenWithThePictureCentred) {
  SdlHost host(1);
  CPuts("full");
  host.Present(TheDisplay());
  Push(KeyDown(SDLK_RETURN, KMOD_LALT));
  host.TakeEvents();
  EXPECT_EQ(KeysQueued(), 0);
  EXPECT_TRUE(SDL_GetWindowFlags(HostWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  EXPECT_TRUE(host.NeedsRefresh(0));
  host.Present(TheDisplay());
  const int left = (kDummyScreenWidth - kTextWidthPx) / 2;
  const int top = (kDummyScreenHeight - kTextHeightPx) / 2;
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true), left, top));

  // The pointer in picture pixels, whatever the letterbox.
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, left + 10, top + 20));
  Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, left + 10, top + 20));
  Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, kDummyScreenHeight - 1));
  host.TakeEvents();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].x, 10);
  EXPECT_EQ(reports[0].y, 20);
  EXPECT_EQ(reports[0].buttons, 1u);
  EXPECT_EQ(reports[1].buttons, 3u);
  EXPECT_EQ(reports[2].x, 0);
  EXPECT_EQ(reports[2].y, kTextHeightPx - 1);
  EXPECT_EQ(reports[2].buttons, 2u);

  Push(KeyDown(SDLK_KP_ENTER, KMOD_RALT));
  host.TakeEvents();
  EXPECT_FALSE(SDL_GetWindowFlags(HostWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP);
  host.Present(TheDisplay());
  EXPECT_TRUE(ShowsFrame(ComposeFrame(true)));
}

TEST_F(SdlHostTest, HostPointerHiddenWhileTheDriverDrawsItsOwn) {
  SdlHost host(1);
  host.Present(TheDisplay());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  TheDisplay().overlay.hide_host_pointer = true;
  host.Present(TheDisplay());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  TheDisplay().overlay.hide_host_pointer = false;
  host.Present(TheDisplay());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(SdlHostTest, BellRingsWithOrWithoutASoundDevice) {
  {
    SdlHost host(1);
    for (int i = 0; i < 100; ++i) host.Bell();
    ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // A burst queues at most two tones (with their gaps), not a hundred.
    constexpr SDL_AudioDeviceID kFirstOpenedDevice = 2;  // SDL keeps 1 for its old interface
    constexpr Uint32 kToneBytes = 48000 * kBellDurationMs / 1000 * sizeof(int16_t);
    const Uint32 queued = SDL_GetQueuedAudioSize(kFirstOpenedDevice);
    EXPECT_GT(queued, 0u);
    EXPECT_LT(queued, 3 * kToneBytes);
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    SdlHost host(1);
    host.Bell();
    host.Bell();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// A window opens the sound device beside itself; the first bell after it rings on that device.
TEST_F(SdlHostTest, TheBellAfterAWindowRingsOnTheDeviceOpenedBesideIt) {
  SdlHost host(1);
  host.Present(TheDisplay());
  host.Bell();
  ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  constexpr SDL_AudioDeviceID kFirstOpenedDevice = 2;
  EXPECT_GT(SDL_GetQueuedAudioSize(kFirstOpenedDevice), 0u);
}

// The device opens on a thread beside the window while the program goes on and may say
// something on standard error (a line that failed): that must reach the user, and what ALSA says
// about a machine without a sound card must not.
TEST_F(SdlHostTest, WhatTheProgramSaysWhileTheSoundDeviceOpensIsKept) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  std::FILE* said = std::tmpfile();
  ASSERT_NE(said, nullptr);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(said), STDERR_FILENO);
  int lines = 0;
  {
    SdlHost host(1);
    host.Present(TheDisplay());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    for (; std::chrono::steady_clock::now() < until; ++lines) {
      std::fprintf(stderr, "line %d\n", lines);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    host.Bell();  // the opening is over
  }
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string text(static_cast<size_t>(std::ftell(said)), '\0');
  std::rewind(said);
  ASSERT_EQ(std::fread(text.data(), 1, text.size(), said), text.size());
  std::fclose(said);
  std::string expected;
  for (int i = 0; i < lines; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(text, expected);
}

TEST_F(SdlHostTest, ClosingTheWindowRequestsQuit) {
  // In a child process: the quit request stays for the rest of a process's life.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SdlHost host(1);
        host.Present(TheDisplay());
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
        host.TakeEvents();
        std::exit(QuitRequested() && ReadKey() == 27 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
