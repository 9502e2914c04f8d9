// The mouse library's vocabulary (button selectors, event and shift bits), one recorded event, and
// the ring of them that the driver's callback and the timer tick fill and the main loop empties.
#pragma once

#include <cassert>
#include <cstdint>

constexpr uint8_t MOUSE_BUFFER_SIZE = 8;

constexpr uint8_t LEFTBUTTON = 1, RIGHTBUTTON = 2, CENTERBUTTON = 4;

constexpr uint8_t MOUSE_MOVED = 1;
constexpr uint8_t LB_PRESSED = 2, LB_RELEASED = 4;
constexpr uint8_t RB_PRESSED = 8, RB_RELEASED = 16;
constexpr uint8_t CB_PRESSED = 32, CB_RELEASED = 64;
constexpr uint8_t LB_EVENT = LB_PRESSED | LB_RELEASED;
constexpr uint8_t RB_EVENT = RB_PRESSED | RB_RELEASED;
constexpr uint8_t CB_EVENT = CB_PRESSED | CB_RELEASED;
constexpr uint8_t MB_PRESSED = LB_PRESSED | RB_PRESSED | CB_PRESSED;
constexpr uint8_t MB_RELEASED = LB_RELEASED | RB_RELEASED | CB_RELEASED;
constexpr uint8_t MB_EVENT = MB_PRESSED | MB_RELEASED;

constexpr uint8_t SHIFT_PRESSED = 8;
constexpr uint8_t RSHIFT_PRESSED = 16, LSHIFT_PRESSED = 32, CTRL_PRESSED = 64, ALT_PRESSED = 128;

static_assert(LB_EVENT == 6 && RB_EVENT == 24 && CB_EVENT == 96);
static_assert(MB_PRESSED == 42 && MB_RELEASED == 84 && MB_EVENT == 126);

// One event as the driver reported it; `time` (milliseconds, in 55 ms steps) is set for presses
// only.
struct MouseEvent {
  uint8_t event = 0;
  uint8_t button = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t xcount = 0;
  uint16_t ycount = 0;
  uint32_t time = 0;
};

// A ring of MOUSE_BUFFER_SIZE slots that holds one event fewer, so that the producers (which
// advance only headPtr, after writing the slot) and the consumer (which advances only tailPtr,
// after copying the slot out) never need a lock. PutEvent and GetEvent do not test for room or for
// an event: callers test first.
class EventBuffer {
 public:
  uint8_t headPtr = 0;
  uint8_t tailPtr = 0;
  MouseEvent buffer[MOUSE_BUFFER_SIZE];

  int16_t IsFull() const { return Next(headPtr) == tailPtr; }
  int16_t HasEvent() const { return headPtr != tailPtr; }
  void Clear() { headPtr = tailPtr = 0; }
  void PutEvent(uint8_t event, uint8_t button, uint16_t x, uint16_t y, uint16_t xcount,
                uint16_t ycount, uint32_t time) {
    assert(!IsFull());
    buffer[headPtr] = MouseEvent{event, button, x, y, xcount, ycount, time};
    headPtr = Next(headPtr);
  }
  MouseEvent GetEvent() {
    assert(HasEvent());
    const MouseEvent event = buffer[tailPtr];
    tailPtr = Next(tailPtr);
    return event;
  }

 private:
  static uint8_t Next(uint8_t index) { return uint8_t((index + 1) % MOUSE_BUFFER_SIZE); }
};
