// The mouse library: the pointing device wrapped in one class, Mouse, whose single instance is the
// global `mouse`. In event mode a routine registered with the driver records every report into a
// small ring at interrupt time (inside platform::Poll here); the main loop takes one event at a
// time and asks about it. On top of the ring the library counts multiple clicks, makes auto-repeat
// presses for a held button from the timer tick, stamps presses with the time and the shift keys,
// and selects the pointer's shape (mouse/cursors.h). In polling mode the caller asks the driver
// directly.
#pragma once

#include <cstdint>

#include "mouse/cursor.h"
#include "mouse/cursors.h"
#include "mouse/event_buffer.h"
#include "platform/machine/clock.h"
#include "platform/mousedrv/mousedrv.h"

// A registration with the driver: the event bits it is called for and the routine. On a
// flat-address platform the routine is one reference, not a segment and an offset.
class MouseEventHandler {
 public:
  uint8_t mask = 0;
  platform::mousedrv::EventRoutine routine = nullptr;

  MouseEventHandler() = default;
  MouseEventHandler(uint8_t mask, platform::mousedrv::EventRoutine handler)
      : mask(mask), routine(handler) {}
  // mouse.InstallHandler(*this).
  void Install();
};

// The mouse library's one object (`mouse`): the device's state and the library's settings, the
// event ring the handler fills, click counting and auto-repeat, and the pointers shown.
// Guards: operations that need a device do nothing (and answer 0) unless a driver answered at
// start-up; those that also need the library switched on do nothing before Enable(). The fields are
// the class's data model and are public, as the accessors the class declares do not reach them all.
class Mouse {
 public:
  // A run of presses of one button (or repeats made for it): how many so far, and when the last
  // came, in event time.
  struct MouseClick {
    uint8_t count = 0;
    uint32_t time = 0;
  };
  // What the driver says of itself at start-up: device type, version, interrupt line.
  struct MouseInfo {
    uint8_t type = 0;
    uint8_t majorvers = 0;
    uint8_t minorvers = 0;
    uint8_t irq = 0;
  };

  uint8_t exists = 0;
  uint8_t enabled = 0;
  uint8_t visible = 0;  // the library's own flag, not the driver's show/hide counter
  uint8_t buttons = 0;
  GraphicsCursor* gc = nullptr;
  ColorGraphicsCursor* cgc = nullptr;
  uint8_t cgcActive = 0;
  MouseEvent current;
  EventBuffer buffer;
  MouseEventHandler oldHandler;
  MouseEventHandler currentHandler;
  uint8_t handlerInstalled = 0;
  uint8_t handlerActive = 0;  // always 0; nothing reads it
  MouseClick Click[3];
  MouseClick Repeat[3];
  uint16_t clickThreshold = 250;
  uint8_t repeatMask = 0;
  uint16_t repeatDelay = 1000;
  uint16_t repeatRate = 200;
  MouseInfo Info;

  // Start-up: resets the driver and, when a device answers, takes over the driver's event routine
  // (kept in oldHandler) and hooks the timer tick.
  Mouse();
  // Take-down: resets the driver, gives back the routine found at start-up and unhooks the tick.
  ~Mouse();
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;
  // Take-down, then start-up again on the same object: the program-wide mouse as at program start,
  // every setting with it, for a run that starts afresh without ending the program.
  void Restart();

  uint8_t Exists() const { return exists; }
  int16_t x() const { return int16_t(current.x); }
  int16_t y() const { return int16_t(current.y); }

  void Enable();
  void Disable();
  // Never nest in the driver's counter: Show when shown and Hide when hidden do nothing.
  void Show();
  void Hide();
  void Move(int16_t x, int16_t y);
  // Polling: the position and buttons held, or the motion counts, into `current`.
  void Position();
  void Motion();
  // With a handler registered and one selector: whether the current event is that button's press
  // (release). Otherwise asks the driver for the count since the last question.
  // Asked for two buttons in every pass of a loop, so the event's answer is kept in line here.
  int16_t Pressed(uint8_t button) {
    if (IsOn() && handlerInstalled &&
        (button == LEFTBUTTON || button == RIGHTBUTTON || button == CENTERBUTTON)) {
      static_assert((LB_PRESSED << (RIGHTBUTTON & ~1)) == RB_PRESSED &&
                    (LB_PRESSED << (CENTERBUTTON & ~1)) == CB_PRESSED);
      return int16_t(current.event & (LB_PRESSED << (button & ~1)));
    }
    return PolledPresses(button);
  }
  int16_t Released(uint8_t button);
  // Edges included.
  int16_t InBox(int16_t left, int16_t top, int16_t right, int16_t bottom);
  // Hides the pointer if its picture at the current event's position overlaps the rectangle (edges
  // included), otherwise shows it. Before any graphics pointer is set, the driver's own 16 x 16
  // arrow with its hot spot at (0, 0) is measured.
  void Exclude(int16_t left, int16_t top, int16_t right, int16_t bottom);

  void SetClickThreshold(uint16_t time) { clickThreshold = time; }
  int16_t MultiClick(uint8_t button);
  int16_t DoubleClick(uint8_t button);
  // `button` is a set of selector bits.
  void ClearClick(uint8_t button);

  void xLimit(int16_t min, int16_t max);
  void yLimit(int16_t min, int16_t max);
  void xyLimit(int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax);
  void MickToPix(int16_t horiz, int16_t vert);
  void SetSpeedThreshold(int16_t speed);
  int16_t GetVideoPage();
  void SetVideoPage(int16_t page);

  void SetCursor(TextCursor& cursor);
  void SetCursor(GraphicsCursor& cursor);
  void SetCursor(ColorGraphicsCursor& cursor);
  // `button` is a set of selector bits; each call replaces all three settings. A rate of 0 switches
  // repeating off.
  void SetRepeatRate(uint8_t button, uint16_t delay, uint16_t rate);

  // Registers currentHandler (with MOUSE_MOVED added while the colour pointer is the pointer) and
  // empties the ring.
  void InstallHandler();
  void InstallHandler(uint8_t mask, platform::mousedrv::EventRoutine handler);
  void InstallHandler(const MouseEventHandler& handler);
  // Unregisters and empties the ring.
  void ClearHandler();

  // Records one driver report; called at interrupt time by MouseHandler.
  void Save(uint16_t event, uint16_t button, uint16_t x, uint16_t y, uint16_t xcount,
            uint16_t ycount);
  // Lets the platform deliver pending reports (platform::Poll), then takes the next event into
  // `current`; on an empty ring only the event bits and motion counts of `current` are cleared.
  void GetEvent();
  // Clears everything of `current` but its time.
  void ClearEvent();
  void ClearBuffer() {
    buffer.Clear();
    platform::mousedrv::EventsDropped();
  }
  // The auto-repeat check of one timer tick; called by RepeatHandler.
  void Repeater();
  // Whether Repeater can queue anything: auto-repeat is on and a button it repeats is held.
  bool Repeating() const;

  uint8_t Visible() const { return visible; }
  uint8_t Buttons() const { return buttons; }
  int16_t xPos() const { return int16_t(current.x); }
  int16_t yPos() const { return int16_t(current.y); }
  int16_t xCount() const { return int16_t(current.xcount); }
  int16_t yCount() const { return int16_t(current.ycount); }
  uint8_t Button() const { return current.button; }
  uint8_t LB_Dn() const { return current.button & LEFTBUTTON; }
  uint8_t RB_Dn() const { return current.button & RIGHTBUTTON; }
  uint8_t CB_Dn() const { return current.button & CENTERBUTTON; }
  uint8_t Event() const { return current.event; }

 private:
  bool HasDevice() const { return exists != 0; }
  bool IsOn() const { return exists != 0 && enabled != 0; }
  int16_t PolledPresses(uint8_t button);
  // A polled press or release count: the buttons held and, when there were any, the last position.
  int16_t TakeTally(const platform::mousedrv::ButtonTally& tally);
};

extern Mouse mouse;
// The timer-tick routine that was in place before the library hooked the tick.
extern platform::TickRoutine oldInterrupt_1C;

// The routine registered with the driver: passes the report to mouse.Save. (On the PC it also saved
// the processor state and made the program's data reachable; a plain function call needs neither.)
void MouseHandler(uint16_t event, uint16_t button, uint16_t x, uint16_t y, uint16_t xcount,
                  uint16_t ycount);
// The timer-tick routine: the previous routine first, then mouse.Repeater().
void RepeatHandler();
// Whether RepeatHandler needs the coming ticks on time: a routine it chains to, or a repeat.
bool RepeatNeedsTicks();
