#include "platform/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/console/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/mousedrv/pointer_input.h"
#include "platform/sdl/bell_tone.h"
#include "platform/web/detail/web_input_map.h"

// The page's side is XjWeb (web_host.js).
EM_JS(void, xj_sleep, (int ms),
      { Asyncify.handleSleep(function(wakeUp) { XjWeb.Sleep(ms, wakeUp); }); });
EM_JS(int, xj_take_event, (int* fields, char* text, int size),
      { return XjWeb.TakeEvent(fields, text, size); });
EM_JS(void, xj_set_size, (int width, int height), { XjWeb.SetSize(width, height); });
EM_JS(void, xj_put_rect,
      (const uint32_t* pixels, int width, int height, int left, int top, int right, int bottom),
      { XjWeb.PutRect(pixels, width, height, left, top, right, bottom); });
EM_JS(void, xj_set_pointer_hidden, (int hidden), { XjWeb.SetPointerHidden(hidden); });
EM_JS(void, xj_toggle_full_screen, (), { XjWeb.ToggleFullScreen(); });
EM_JS(int, xj_bell, (int frequency_hz, int duration_ms),
      { return XjWeb.Bell(frequency_hz, duration_ms); });
EM_JS(void, xj_count_bells_at, (const uint32_t* count), { XjWeb.bellCount = count; });
EM_JS(int, xj_take_drained, (), { return XjWeb.TakeDrained(); });
EM_JS(void, xj_set_line_status, (const char* text), { XjWeb.SetLineStatus(UTF8ToString(text)); });

namespace platform {

namespace {

// The kinds of XjWeb.TakeEvent.
constexpr int kKeyDown = 1, kModifiers = 2, kPointer = 3;
// A burst that never waits would hold up the page's painting and the socket's bytes, which reach
// the page only when it yields: it yields once a frame, and soon after it has read all the bytes
// the browser had handed it, so that the next come while it works off those.
constexpr uint64_t kLongestBusyMs = 16;
constexpr uint64_t kShortestYieldGapMs = 2;
// While the program works off a burst without waiting, the canvas takes a new picture at most this
// often: at its next frame the browser copies a changed canvas whole for its compositor, and in a
// burst that is time taken from the bytes. After a wait (a key, a quiet line) the picture is put
// at once.
constexpr uint64_t kBurstPutIntervalMs = 33;

HostModifiers ModifiersOf(unsigned bits) {
  // One bit per modifier: 5 is left Shift with Ctrl.
  HostModifiers mods;
  mods.left_shift = bits & 1;
  mods.right_shift = bits & 2;
  mods.ctrl = bits & 4;
  mods.left_alt = bits & 8;
  mods.right_alt = bits & 16;
  mods.num_lock = bits & 32;
  return mods;
}

// 0xRRGGBB as the canvas's bytes R, G, B, A in memory.
uint32_t CanvasPixel(uint32_t rgb) {
  // WebAssembly is little-endian, so the lowest byte comes first in memory: 0x112233 becomes
  // 0xFF332211, stored as 11 22 33 FF with full alpha.
  return 0xFF000000u | (rgb & 0xFFu) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 0xFFu);
}

// The bells rung, for the page's count (XjWeb.bells): kept as long as the program's memory.
uint32_t bells_rung = 0;

// Graphics are compared in bands of rows, a word of pixels across at a time; changed words this
// close together in a band are put as one rectangle, since a put has a cost of its own.
constexpr int kBandRows = 16;
constexpr int kWordPx = int{sizeof(uint64_t)};
constexpr int kWordsBetweenRects = 8;

uint64_t Word(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

WebHost::WebHost() : last_yield_ms_(NowMs()) {
  xj_count_bells_at(&bells_rung);
}

void WebHost::TakeKeyDown(const std::string& key, unsigned modifier_bits) {
  const HostModifiers mods = ModifiersOf(modifier_bits);
  // The shift state goes first, so that it is already in force when the key below is pushed.
  SetShiftState(ShiftStateOf(mods));
  const WebKeyPress press = MapWebKeyDown(key, mods);
  switch (press.action.kind) {
    case KeyAction::Kind::kKey:
      PushKey(press.action.code);
      break;
    case KeyAction::Kind::kExtendedKey:
      PushExtendedKey(press.action.code);
      break;
    case KeyAction::Kind::kToggleFullScreen:
      xj_toggle_full_screen();
      break;
    case KeyAction::Kind::kNothing:
      break;
  }
  // MapWebKeyDown fills the text only when the action is kNothing, so one press gives either a
  // mapped action or typed characters, not both.
  for (uint8_t code : press.text) PushKey(code);
}

void WebHost::TakeEvents() {
  int fields[3];
  char text[64];
  for (;;) {
    const int kind = xj_take_event(fields, text, int{sizeof text});
    if (kind == 0) break;
    if (kind == kKeyDown) {
      TakeKeyDown(text, unsigned(fields[0]));
    } else if (kind == kModifiers) {
      SetShiftState(ShiftStateOf(ModifiersOf(unsigned(fields[0]))));
    } else if (kind == kPointer) {
      DeliverPointer({fields[0], fields[1], PointerButtonsOfWeb(unsigned(fields[2]))});
    }
  }
  if (xj_take_drained() && NowMs() - last_yield_ms_ >= kShortestYieldGapMs) Wait({}, 0);
}

void WebHost::Present(const Display& display) {
  const uint64_t now = NowMs();
  held_back_ = presented_ && !waited_since_put_ && now - last_put_ms_ < kBurstPutIntervalMs;
  if (!held_back_) {
    if (display.mode == DisplayMode::Graphics) {
      PresentGraphics(display);
    } else {
      PresentText(display, BlinkOn(now));
    }
    presented_ = true;
    last_put_ms_ = now;
    waited_since_put_ = false;
  }
  if (display.overlay.hide_host_pointer != pointer_hidden_) {
    pointer_hidden_ = display.overlay.hide_host_pointer;
    xj_set_pointer_hidden(pointer_hidden_ ? 1 : 0);
  }
  // The page paints only when the program gives the browser its turn.
  if (now - last_yield_ms_ >= kLongestBusyMs) Wait({}, 0);
}

bool WebHost::SizeCanvas(int width_px, int height_px, DisplayMode mode) {
  if (presented_ && width_px == width_px_ && height_px == height_px_ && mode == shown_mode_)
    return false;
  width_px_ = width_px;
  height_px_ = height_px;
  shown_mode_ = mode;
  xj_set_size(width_px_, height_px_);
  rgba_.assign(size_t(width_px) * height_px, 0);
  return true;
}

void WebHost::PresentText(const Display& display, bool blink_on) {
  const Frame& frame = frames_.For(display, blink_on);
  const size_t pixels = frame.rgb.size();
  const bool all = SizeCanvas(frame.width_px, frame.height_px, DisplayMode::Text);
  if (all) shown_rgb_.assign(pixels, 0);
  auto [first, last] = all ? std::pair{0, frame.height_px} : ChangedRows(frame, shown_rgb_);
  if (first < last) {
    const size_t from = size_t(first) * frame.width_px, to = size_t(last) * frame.width_px;
    std::copy(frame.rgb.begin() + ptrdiff_t(from), frame.rgb.begin() + ptrdiff_t(to),
              shown_rgb_.begin() + ptrdiff_t(from));
    std::transform(frame.rgb.begin() + ptrdiff_t(from), frame.rgb.begin() + ptrdiff_t(to),
                   rgba_.begin() + ptrdiff_t(from), CanvasPixel);
    xj_put_rect(rgba_.data(), frame.width_px, frame.height_px, 0, first, frame.width_px, last);
  }
  blink_on_ = blink_on;
}

// Graphics are compared as palette indices, a quarter of the bytes of the picture, and only the
// rectangles that changed are turned into the canvas's pixels and put.
void WebHost::PresentGraphics(const Display& display) {
  constexpr int kWidth = kGraphicsWidthPx, kHeight = kGraphicsHeightPx;
  const uint8_t* source = GraphicsAsShown(display);
  const std::array<uint32_t, 16> colours = GraphicsColours(display);
  const bool all = SizeCanvas(kWidth, kHeight, DisplayMode::Graphics) || colours != shown_colours_;
  if (all) {
    shown_colours_ = colours;
    std::transform(colours.begin(), colours.end(), canvas_colours_.begin(), CanvasPixel);
    shown_indices_.assign(size_t(kWidth) * kHeight, 0);
  }
  constexpr int kWords = kWidth / kWordPx;
  const auto put = [&](int top, int bottom, int left, int right) {
    for (int y = top; y < bottom; ++y) {
      const size_t row = size_t(y) * kWidth;
      for (int x = left; x < right; ++x) rgba_[row + x] = canvas_colours_[source[row + x] & 0x0F];
      std::memcpy(&shown_indices_[row + left], source + row + left, size_t(right - left));
    }
    xj_put_rect(rgba_.data(), kWidth, kHeight, left, top, right, bottom);
  };
  for (int top = 0; top < kHeight; top += kBandRows) {
    const int bottom = std::min(top + kBandRows, kHeight);
    std::array<bool, kWords> changed;
    changed.fill(all);
    for (int y = top; y < bottom && !all; ++y) {
      const uint8_t* now = source + size_t(y) * kWidth;
      const uint8_t* shown = &shown_indices_[size_t(y) * kWidth];
      for (int w = 0; w < kWords; ++w)
        changed[w] = changed[w] || Word(now + w * kWordPx) != Word(shown + w * kWordPx);
    }
    for (int w = 0; w < kWords; ++w) {
      if (!changed[w]) continue;
      int last = w;
      for (int next = w + 1; next < kWords && next - last <= kWordsBetweenRects; ++next)
        if (changed[next]) last = next;
      put(top, bottom, w * kWordPx, (last + 1) * kWordPx);
      w = last;
    }
  }
}

bool WebHost::NeedsRefresh(uint64_t now_ms) const {
  if (held_back_ && now_ms - last_put_ms_ >= kBurstPutIntervalMs) return true;
  return presented_ && CursorBlinks(DisplayAsDrawn()) && BlinkOn(now_ms) != blink_on_;
}

void WebHost::Wait(const std::vector<int>&, int timeout_ms) {
  const uint64_t now = NowMs();
  if (presented_ && CursorBlinks(DisplayAsDrawn()))
    timeout_ms = std::min(timeout_ms, MsToNextBlink(now));
  // A picture held back is shown once its time comes, whatever else the program waits for.
  if (held_back_) {
    const uint64_t due = last_put_ms_ + kBurstPutIntervalMs;
    timeout_ms = std::min(timeout_ms, due > now ? int(due - now) : 0);
  }
  if (timeout_ms > 0) waited_since_put_ = true;
  xj_sleep(std::max(timeout_ms, 0));
  last_yield_ms_ = NowMs();
}

void WebHost::Bell() {
  ++bells_rung;
  // Each move shown rings a bell, and most of a burst's come while a tone is waiting already: the
  // clock as last read says so without the clock read again or the page asked.
  if (LastTickCount() < quiet_until_tick_) return;
  const int quiet_ms = xj_bell(kBellFrequencyHz, kBellDurationMs);
  quiet_until_tick_ =
      quiet_ms > 0 ? uint32_t(double(NowMs() + uint64_t(quiet_ms)) * kTicksPerSecond / 1000) : 0;
}

void WebHost::ShowLineFailure(const std::string& message) {
  xj_set_line_status(message.c_str());
}

void WebHost::ShowLineRestored() {
  xj_set_line_status("");
}

}  // namespace platform
