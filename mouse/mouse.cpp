#include "mouse/mouse.h"

#include <memory>

#include "platform/console/keyboard.h"
#include "platform/machine/poll.h"

namespace drv = platform::mousedrv;

Mouse mouse;
platform::TickRoutine oldInterrupt_1C = nullptr;

namespace {

constexpr uint8_t kAllButtons = LEFTBUTTON | RIGHTBUTTON | CENTERBUTTON;
constexpr uint32_t kMsPerTick = 55;

struct ButtonBits {
  uint8_t selector;
  uint8_t pressed;
  uint8_t released;
};
// In the order left, right, centre; the position in the table is the button index.
constexpr ButtonBits kButtonBits[3] = {
    {LEFTBUTTON, LB_PRESSED, LB_RELEASED},
    {RIGHTBUTTON, RB_PRESSED, RB_RELEASED},
    {CENTERBUTTON, CB_PRESSED, CB_RELEASED},
};

int ButtonIndex(uint8_t selector) {
  return selector >> 1;
}

bool IsOneSelector(uint8_t button) {
  return button == LEFTBUTTON || button == RIGHTBUTTON || button == CENTERBUTTON;
}

// Event times are ticks since midnight in milliseconds, the timer's 55 ms grain, not the platform's
// finer NowMs: clicks and repeats are counted in ticks.
uint32_t EventTimeMs() {
  return platform::TicksSinceMidnight() * kMsPerTick;
}

// The buttons held plus the keyboard's shift keys, as a press event carries them.
uint8_t PressButtonByte(uint16_t held) {
  const uint8_t shift = platform::ShiftState();
  uint8_t byte = uint8_t(held | (shift & 0x0F) << 4);
  if (shift & (platform::shift::kRightShift | platform::shift::kLeftShift)) byte |= SHIFT_PRESSED;
  return byte;
}

}  // namespace

void MouseEventHandler::Install() {
  mouse.InstallHandler(*this);
}

Mouse::Mouse() {
  buffer.Clear();
  const drv::ResetResult reset = drv::Reset();
  buttons = uint8_t(reset.buttons);
  exists = reset.present ? 1 : 0;
  if (!exists) return;
  const drv::EventHandler found = drv::ExchangeEventHandler({});
  oldHandler = MouseEventHandler(uint8_t(found.mask), found.routine);
  const drv::DriverInfo info = drv::GetDriverInfo();
  Info = {info.type, info.major_version, info.minor_version, info.irq};
  oldInterrupt_1C = platform::SetTickRoutine(RepeatHandler, RepeatNeedsTicks);
}

Mouse::~Mouse() {
  if (!exists) return;
  drv::Reset();
  // The reset took the pointer back from the colour pointer; the registration given back must be
  // the one found, without the move bit added for it.
  cgcActive = 0;
  if (oldHandler.mask != 0) InstallHandler(oldHandler);
  platform::SetTickRoutine(oldInterrupt_1C);
}

void Mouse::Restart() {
  std::destroy_at(this);
  std::construct_at(this);
}

void Mouse::Enable() {
  if (!HasDevice() || enabled) return;
  if (currentHandler.mask != 0 && !handlerInstalled) InstallHandler();
  enabled = 1;
}

void Mouse::Disable() {
  if (!IsOn()) return;
  if (handlerInstalled) {
    ClearHandler();
    ClearClick(kAllButtons);
  }
  Hide();
  enabled = 0;
}

void Mouse::Show() {
  if (!IsOn() || visible) return;
  if (cgcActive) {
    cgc->Show();
  } else {
    drv::ShowPointer();
  }
  visible = 1;
}

void Mouse::Hide() {
  if (!IsOn() || !visible) return;
  if (cgcActive) {
    cgc->Hide();
  } else {
    drv::HidePointer();
  }
  visible = 0;
}

void Mouse::Move(int16_t new_x, int16_t new_y) {
  if (!IsOn()) return;
  drv::SetPosition(new_x, new_y);
  // The driver calls no routine for a move it was told to make, so the colour pointer, which
  // otherwise follows the reports, is carried along here, to where the limits let the driver go.
  if (cgcActive) {
    const drv::PositionState state = drv::GetPosition();
    ColorGraphicsCursor::x = state.x;
    ColorGraphicsCursor::y = state.y;
    if (visible) cgc->Move();
  }
}

void Mouse::Position() {
  if (!IsOn()) return;
  const drv::PositionState state = drv::GetPosition();
  current.button = uint8_t(state.buttons);
  current.x = uint16_t(state.x);
  current.y = uint16_t(state.y);
}

void Mouse::Motion() {
  if (!IsOn()) return;
  const drv::Motion motion = drv::ReadMotionCounters();
  current.xcount = uint16_t(motion.x);
  current.ycount = uint16_t(motion.y);
}

int16_t Mouse::PolledPresses(uint8_t button) {
  if (!IsOn()) return 0;
  return TakeTally(drv::GetPressData(ButtonIndex(button)));
}

int16_t Mouse::Released(uint8_t button) {
  if (!IsOn()) return 0;
  if (handlerInstalled && IsOneSelector(button)) {
    return current.event & kButtonBits[ButtonIndex(button)].released;
  }
  return TakeTally(drv::GetReleaseData(ButtonIndex(button)));
}

int16_t Mouse::TakeTally(const drv::ButtonTally& tally) {
  current.button = uint8_t(tally.buttons);
  if (tally.count != 0) {
    current.x = uint16_t(tally.x);
    current.y = uint16_t(tally.y);
  }
  return int16_t(tally.count);
}

int16_t Mouse::InBox(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!IsOn()) return 0;
  const int16_t px = x(), py = y();
  return left <= px && px <= right && top <= py && py <= bottom;
}

void Mouse::Exclude(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (!IsOn()) return;
  int width = drv::kStandardPointerSize, height = drv::kStandardPointerSize;
  int hot_x = drv::kArrowHotX, hot_y = drv::kArrowHotY;
  if (cgcActive) {
    width = cgc->cWidth, height = cgc->cHeight, hot_x = cgc->hotx, hot_y = cgc->hoty;
  } else if (gc != nullptr) {
    width = gc->cWidth, height = gc->cHeight, hot_x = gc->hotx, hot_y = gc->hoty;
  }
  const int box_left = x() - hot_x, box_top = y() - hot_y;
  const int box_right = box_left + width - 1, box_bottom = box_top + height - 1;
  const bool overlaps =
      box_left <= right && box_right >= left && box_top <= bottom && box_bottom >= top;
  if (overlaps) {
    Hide();
  } else {
    Show();
  }
}

int16_t Mouse::MultiClick(uint8_t button) {
  if (!IsOn()) return 0;
  const int i = ButtonIndex(button);
  return i < 3 ? Click[i].count : 0;
}

int16_t Mouse::DoubleClick(uint8_t button) {
  if (!IsOn()) return 0;
  return MultiClick(button) == 2;
}

void Mouse::ClearClick(uint8_t button) {
  if (!IsOn()) return;
  for (int i = 0; i < 3; ++i) {
    if (button & kButtonBits[i].selector) Click[i].count = 0;
  }
}

void Mouse::xLimit(int16_t min, int16_t max) {
  if (HasDevice()) drv::SetHorizontalLimits(min, max);
}

void Mouse::yLimit(int16_t min, int16_t max) {
  if (HasDevice()) drv::SetVerticalLimits(min, max);
}

void Mouse::xyLimit(int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax) {
  if (!HasDevice()) return;
  xLimit(xmin, xmax);
  yLimit(ymin, ymax);
}

void Mouse::MickToPix(int16_t horiz, int16_t vert) {
  if (HasDevice()) drv::SetMickeyRatio(horiz, vert);
}

void Mouse::SetSpeedThreshold(int16_t speed) {
  if (HasDevice()) drv::SetDoubleSpeedThreshold(speed);
}

int16_t Mouse::GetVideoPage() {
  return HasDevice() ? int16_t(drv::GetPointerPage()) : 0;
}

void Mouse::SetVideoPage(int16_t page) {
  if (HasDevice()) drv::SetPointerPage(page);
}

void Mouse::SetCursor(TextCursor& cursor) {
  if (!HasDevice()) return;
  const bool was_visible = visible;
  Hide();
  drv::SetTextPointer(cursor.type, cursor.sMask, cursor.cMask);
  cgcActive = 0;
  if (was_visible) Show();
}

void Mouse::SetCursor(GraphicsCursor& cursor) {
  if (!HasDevice()) return;
  const bool was_visible = visible;
  Hide();
  if (cursor.type == 0) {
    drv::SetGraphicsPointer(cursor.hotx, cursor.hoty, cursor.cImage);
  } else {
    drv::SetLargeGraphicsPointer(cursor.cWords, cursor.cHeight, cursor.hotx, cursor.hoty,
                                 cursor.cImage);
  }
  gc = &cursor;
  cgcActive = 0;
  if (handlerInstalled) InstallHandler();
  if (was_visible) Show();
}

void Mouse::SetCursor(ColorGraphicsCursor& cursor) {
  if (!HasDevice()) return;
  const bool was_visible = visible;
  Hide();
  cgc = &cursor;
  cgcActive = 1;
  if (handlerInstalled) InstallHandler();
  // A colour pointer placed before followed no moves while another shape was the pointer: it takes
  // the driver's position now, not only when shown at once. One never placed stays unplaced while
  // hidden, so that it is not drawn before its first move.
  if (was_visible || ColorGraphicsCursor::x != -1) {
    const drv::PositionState state = drv::GetPosition();
    ColorGraphicsCursor::x = state.x;
    ColorGraphicsCursor::y = state.y;
  }
  if (was_visible) Show();
}

void Mouse::SetRepeatRate(uint8_t button, uint16_t delay, uint16_t rate) {
  repeatMask = button;
  repeatDelay = delay;
  repeatRate = rate;
}

void Mouse::InstallHandler() {
  if (!HasDevice()) return;
  const uint8_t mask = currentHandler.mask | (cgcActive ? MOUSE_MOVED : 0);
  drv::ExchangeEventHandler({mask, currentHandler.routine});
  handlerInstalled = 1;
  buffer.Clear();
}

void Mouse::InstallHandler(uint8_t mask, drv::EventRoutine handler) {
  if (!HasDevice()) return;
  currentHandler = MouseEventHandler(mask, handler);
  InstallHandler();
}

void Mouse::InstallHandler(const MouseEventHandler& handler) {
  currentHandler = handler;
  InstallHandler();
}

void Mouse::ClearHandler() {
  if (!HasDevice()) return;
  drv::ExchangeEventHandler({});
  handlerInstalled = 0;
  buffer.Clear();
}

void Mouse::Save(uint16_t event, uint16_t button, uint16_t new_x, uint16_t new_y, uint16_t xcount,
                 uint16_t ycount) {
  if (cgcActive && (event & MOUSE_MOVED)) {
    ColorGraphicsCursor::x = int16_t(new_x);
    ColorGraphicsCursor::y = int16_t(new_y);
    if (visible) cgc->Move();
  }
  // A move the registration did not ask for is not queued: the bit was added only so that the
  // colour pointer follows, and stays with the driver after a text pointer replaces it (that
  // SetCursor registers nothing again). A press or release reported with the move is queued.
  if ((event & MOUSE_MOVED) && !(currentHandler.mask & MOUSE_MOVED)) {
    event &= uint16_t(~MOUSE_MOVED);
    if (event == 0) return drv::EventTaken();
  }
  if (buffer.IsFull()) return drv::EventTaken();
  uint32_t time = 0;
  if (event & MB_PRESSED) {
    time = EventTimeMs();
    button = PressButtonByte(button);
    for (int i = 0; i < 3; ++i) {
      if (event & kButtonBits[i].pressed) Repeat[i] = {0, time};
    }
  }
  buffer.PutEvent(uint8_t(event), uint8_t(button), new_x, new_y, xcount, ycount, time);
}

void Mouse::GetEvent() {
  // Reports come in here whatever the guards say, as the interrupt delivered them under DOS.
  platform::Poll();
  if (!IsOn()) return;
  if (!buffer.HasEvent()) {
    current.event = 0;
    current.xcount = current.ycount = 0;
    return;
  }
  current = buffer.GetEvent();
  drv::EventTaken();
  // More may be queued behind it: the next Poll must not wait for something new.
  platform::NoteActivity();
  if (current.time == 0) return;
  for (int i = 0; i < 3; ++i) {
    if (!(current.event & kButtonBits[i].pressed)) continue;
    MouseClick& click = Click[i];
    if (uint32_t(current.time - click.time) < clickThreshold) {
      ++click.count;
    } else {
      click.count = 1;
    }
    click.time = current.time;
  }
}

void Mouse::ClearEvent() {
  const uint32_t time = current.time;
  current = MouseEvent{};
  current.time = time;
}

bool Mouse::Repeating() const {
  if (repeatRate == 0) return false;
  const drv::PositionState state = drv::GetPosition();
  for (const ButtonBits& bits : kButtonBits) {
    if ((state.buttons & bits.selector) && (repeatMask & bits.selector)) return true;
  }
  return false;
}

void Mouse::Repeater() {
  if (repeatRate == 0 || buffer.IsFull()) return;
  const uint32_t now = EventTimeMs();
  const drv::PositionState state = drv::GetPosition();
  for (int i = 0; i < 3; ++i) {
    const ButtonBits& bits = kButtonBits[i];
    if (!(state.buttons & bits.selector) || !(repeatMask & bits.selector)) continue;
    MouseClick& repeat = Repeat[i];
    const int32_t elapsed = int32_t(now - repeat.time);
    if (elapsed < (repeat.count == 0 ? repeatDelay : repeatRate)) return;
    buffer.PutEvent(bits.pressed, PressButtonByte(state.buttons), uint16_t(state.x),
                    uint16_t(state.y), 0, 0, now);
    ++repeat.count;
    repeat.time = now;
    return;
  }
}

void MouseHandler(uint16_t event, uint16_t button, uint16_t x, uint16_t y, uint16_t xcount,
                  uint16_t ycount) {
  mouse.Save(event, button, x, y, xcount, ycount);
}

bool RepeatNeedsTicks() {
  return oldInterrupt_1C != nullptr || mouse.Repeating();
}

void RepeatHandler() {
  if (oldInterrupt_1C != nullptr) oldInterrupt_1C();
  mouse.Repeater();
}
