// The Mouse class in event mode and polling mode: the ring, clicks, auto-repeat, shift bits,
// guards, registration, start-up and take-down, and keeping the pointer out of the way.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/mouse/mouse_test_support.h"

namespace mouse_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

TEST_F(MouseTest, RingHoldsSevenEventsAndDropsWhatComesOnTopInOrder) {
  StartEventMode();
  for (int round = 0; round < 2; ++round) {  // the second round wraps past the last slot
    for (int i = 1; i <= 7; ++i) Report(10 * i, 5 + round);
    Report(200, 200, LEFTBUTTON);  // an eighth report: the press is lost
    Report(200, 200, 0);
    for (int i = 1; i <= 7; ++i) {
      mouse.GetEvent();
      EXPECT_EQ(mouse.Event(), MOUSE_MOVED);
      EXPECT_EQ(mouse.x(), 10 * i);
      EXPECT_EQ(mouse.Pressed(LEFTBUTTON), 0);
    }
    mouse.GetEvent();
    EXPECT_EQ(mouse.Event(), 0) << "round " << round;
  }
}

// The driver hears of every event the ring took in that the program has taken or the ring
// dropped: what a headless script waits for before its next report.
TEST_F(MouseTest, TheDriverHearsOfEachEventTakenOrDropped) {
  namespace drv = platform::mousedrv;
  StartEventMode();
  EXPECT_EQ(drv::EventsUntaken(), 0);
  for (int i = 1; i <= 9; ++i) Report(10 * i, 5);  // seven in the ring, two dropped
  EXPECT_EQ(drv::EventsUntaken(), 7);
  for (int i = 7; i > 0; --i) {
    mouse.GetEvent();
    EXPECT_EQ(drv::EventsUntaken(), i - 1);
  }
  Report(50, 50, LEFTBUTTON);
  Report(50, 50, 0);
  EXPECT_EQ(drv::EventsUntaken(), 2);
  mouse.ClearBuffer();
  EXPECT_EQ(drv::EventsUntaken(), 0);
  Report(60, 60, LEFTBUTTON);
  mouse.Disable();  // the ring goes with the registration
  EXPECT_EQ(drv::EventsUntaken(), 0);
}

// The host waits only when asked to; here it counts the times it was.
class WaitCountingHost : public InstantHost {
 public:
  explicit WaitCountingHost(int& waits) : waits_(waits) {}
  void Wait(const std::vector<int>&, int) override { ++waits_; }

 private:
  int& waits_;
};

// Client mode polls the mouse, the keys and the line in each pass and takes one event a pass:
// while events are queued no pass waits in the OS for something new; once the ring is empty and
// nothing comes, one does.
TEST_F(MouseTest, QueuedEventsAreTakenWithoutWaitsInTheOs) {
  int waits = 0;
  auto instant = platform::InstallHost(std::make_unique<WaitCountingHost>(waits));
  StartEventMode();
  for (int i = 1; i <= 7; ++i) Report(10 * i, 5);
  for (int i = 1; i <= 7; ++i) {
    mouse.GetEvent();
    EXPECT_EQ(mouse.x(), 10 * i);
    (void)platform::KeyWaiting();
    (void)platform::KeyWaiting();
  }
  EXPECT_EQ(waits, 0);
  for (int pass = 0; pass < 10; ++pass) mouse.GetEvent();
  EXPECT_GT(waits, 0);
  platform::InstallHost(std::move(instant));
}

TEST_F(MouseTest, EmptyRingClearsTheEventButKeepsPositionButtonsAndTime) {
  StartEventMode();
  Report(20, 40);
  Report(30, 40, LEFTBUTTON);
  mouse.GetEvent();
  const uint16_t xcount = mouse.current.xcount;
  mouse.GetEvent();
  ASSERT_NE(mouse.Pressed(LEFTBUTTON), 0);
  const uint32_t time = mouse.current.time;
  ASSERT_EQ(uint16_t(mouse.current.xcount - xcount), 10);  // the driver's running count came along
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), 0);
  EXPECT_EQ(mouse.Pressed(LEFTBUTTON), 0);
  EXPECT_EQ(mouse.x(), 30);
  EXPECT_EQ(mouse.y(), 40);
  EXPECT_EQ(mouse.xCount(), 0);
  EXPECT_EQ(mouse.Button(), LEFTBUTTON);
  EXPECT_EQ(mouse.current.time, time);
}

TEST_F(MouseTest, PressesWithinTheThresholdCountAsFurtherClicks) {
  struct Case {
    int gap_ticks, presses, multi, double_click;
  };
  const Case cases[] = {{4, 2, 2, 1}, {5, 2, 1, 0}, {4, 3, 3, 0}, {4, 1, 1, 0}};
  StartEventMode();
  for (const Case& c : cases) {
    Tick(10);  // well apart from the case before
    for (int press = 0; press < c.presses; ++press) {
      if (press > 0) Tick(c.gap_ticks);
      Report(50, 50, LEFTBUTTON);
      Report(50, 50, 0);
      mouse.GetEvent();
      mouse.GetEvent();
    }
    EXPECT_EQ(mouse.MultiClick(LEFTBUTTON), c.multi) << c.presses << " presses " << c.gap_ticks;
    EXPECT_EQ(mouse.DoubleClick(LEFTBUTTON), c.double_click)
        << c.presses << " presses " << c.gap_ticks;
    EXPECT_EQ(mouse.MultiClick(RIGHTBUTTON), 0);
  }
  mouse.ClearClick(RIGHTBUTTON | CENTERBUTTON);
  EXPECT_EQ(mouse.MultiClick(LEFTBUTTON), 1);
  mouse.ClearClick(LEFTBUTTON);
  EXPECT_EQ(mouse.MultiClick(LEFTBUTTON), 0);
}

// The ticks, of `ticks` after a press, at which an event came out of the ring; each must be a
// repeat press `pressed_bit` with the buttons `held`.
std::vector<int> RepeatTicks(uint8_t held, uint8_t pressed_bit, int ticks) {
  std::vector<int> repeats;
  for (int tick = 1; tick <= ticks; ++tick) {
    Tick();
    mouse.GetEvent();
    if (mouse.Event() == 0) continue;
    repeats.push_back(tick);
    EXPECT_EQ(mouse.Event(), pressed_bit) << "tick " << tick;
    EXPECT_EQ(mouse.Button() & 7, held) << "tick " << tick;
  }
  return repeats;
}

TEST_F(MouseTest, HeldRightButtonRepeatsFourTicksAfterThePressThenEveryTwoLeftNever) {
  StartEventMode();
  Report(70, 80, RIGHTBUTTON);
  mouse.GetEvent();
  const uint32_t pressed_at = mouse.current.time;
  EXPECT_EQ(RepeatTicks(RIGHTBUTTON, RB_PRESSED, 12), (std::vector<int>{4, 6, 8, 10, 12}));
  EXPECT_EQ(mouse.current.time - pressed_at, 12u * 55);
  EXPECT_EQ(mouse.x(), 70);
  EXPECT_EQ(mouse.MultiClick(RIGHTBUTTON), 6);  // repeats count as clicks

  Report(70, 80, 0);
  Report(70, 80, LEFTBUTTON);
  mouse.GetEvent();
  mouse.GetEvent();
  EXPECT_TRUE(RepeatTicks(LEFTBUTTON, LB_PRESSED, 12).empty());

  // One button repeats a tick, the first held of left, right, centre.
  mouse.SetRepeatRate(LEFTBUTTON | RIGHTBUTTON, 200, 100);
  Report(70, 80, 0);
  Report(70, 80, LEFTBUTTON | RIGHTBUTTON);
  mouse.GetEvent();
  mouse.GetEvent();
  EXPECT_EQ(RepeatTicks(LEFTBUTTON | RIGHTBUTTON, LB_PRESSED, 8), (std::vector<int>{4, 6, 8}));

  mouse.SetRepeatRate(RIGHTBUTTON, 200, 0);
  Report(70, 80, 0);
  Report(70, 80, RIGHTBUTTON);
  mouse.GetEvent();
  mouse.GetEvent();
  EXPECT_TRUE(RepeatTicks(RIGHTBUTTON, RB_PRESSED, 8).empty());
}

TEST_F(MouseTest, PressesCarryShiftKeysAndTimeOtherEventsOnlyTheButtonsHeld) {
  namespace shift = platform::shift;
  struct Case {
    uint8_t shift_state;
    unsigned held;
    uint8_t press_byte;
  };
  const Case cases[] = {
      {shift::kCtrl, LEFTBUTTON, 0x41},
      {shift::kLeftShift, LEFTBUTTON, LEFTBUTTON | LSHIFT_PRESSED | SHIFT_PRESSED},
      {shift::kRightShift | shift::kAlt, RIGHTBUTTON,
       RIGHTBUTTON | RSHIFT_PRESSED | ALT_PRESSED | SHIFT_PRESSED},
      {0, CENTERBUTTON | LEFTBUTTON, CENTERBUTTON | LEFTBUTTON},
  };
  StartEventMode();
  for (const Case& c : cases) {
    platform::SetShiftState(c.shift_state);
    Report(100, 100, c.held);
    mouse.GetEvent();
    EXPECT_EQ(mouse.Button(), c.press_byte);
    EXPECT_EQ(mouse.current.time, platform::TicksSinceMidnight() * 55);
    Report(101, 100, c.held);
    mouse.GetEvent();
    EXPECT_EQ(mouse.Event(), MOUSE_MOVED);
    EXPECT_EQ(mouse.Button(), c.held);
    EXPECT_EQ(mouse.current.time, 0u);
    Report(100, 100, 0);
    mouse.GetEvent();
    EXPECT_EQ(mouse.Button(), 0);
    EXPECT_EQ(mouse.current.time, 0u);
  }
}

TEST_F(MouseTest, InBoxCountsTheEdgesAsInside) {
  struct Case {
    int16_t left, top, right, bottom, inside;
  };
  const Case cases[] = {
      {100, 50, 100, 50, 1}, {90, 40, 100, 50, 1}, {100, 50, 110, 60, 1}, {-5, -5, 639, 479, 1},
      {101, 40, 110, 60, 0}, {90, 40, 99, 60, 0},  {90, 51, 110, 60, 0},  {90, 40, 110, 49, 0},
  };
  StartEventMode();
  Report(100, 50, LEFTBUTTON);
  mouse.GetEvent();
  for (const Case& c : cases) {
    EXPECT_EQ(mouse.InBox(c.left, c.top, c.right, c.bottom), c.inside)
        << c.left << "," << c.top << " " << c.right << "," << c.bottom;
  }
}

TEST_F(MouseTest, ShowAndHideNeverNestInTheDriver) {
  StartEventMode();
  Report(200, 200);
  EXPECT_EQ(Shown(200, 200), kWhite);  // the hand's fingertip
  mouse.Show();
  mouse.Hide();
  EXPECT_EQ(Shown(200, 200), Background());
  mouse.Hide();
  mouse.Show();
  EXPECT_EQ(Shown(200, 200), kWhite);
}

TEST_F(MouseTest, ExcludeHidesThePointerOnlyWhereItsPictureMeetsTheRectangle) {
  struct Case {
    int16_t left, top, right, bottom;
    uint8_t visible;
  };
  // The hand at (100, 100), hot spot (4, 0): columns 96 to 111, rows 100 to 115.
  const Case hand[] = {
      {112, 0, 200, 200, 1}, {111, 115, 111, 115, 0}, {0, 0, 96, 100, 0},     {0, 0, 95, 200, 1},
      {0, 116, 639, 479, 1}, {0, 0, 639, 99, 1},      {-50, -50, 96, 100, 0},
  };
  StartEventMode();
  Report(100, 100);
  mouse.GetEvent();
  for (const Case& c : hand) {
    mouse.Exclude(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(mouse.Visible(), c.visible)
        << c.left << "," << c.top << " " << c.right << "," << c.bottom;
  }

  // Before any graphics pointer is set: the driver's arrow, 16 x 16 from its tip.
  mouse.Restart();
  mouse.InstallHandler(255, MouseHandler);
  mouse.Enable();
  mouse.Show();
  Report(100, 100);
  mouse.GetEvent();
  mouse.Exclude(0, 0, 99, 99);
  EXPECT_EQ(mouse.Visible(), 1);
  mouse.Exclude(115, 115, 120, 120);
  EXPECT_EQ(mouse.Visible(), 0);
}

TEST_F(MouseTest, BeforeEnableGuardedOperationsAreIgnoredButReportsQueue) {
  mouse.InstallHandler(255, MouseHandler);
  Report(10, 10, LEFTBUTTON);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), 0);
  EXPECT_EQ(mouse.Pressed(LEFTBUTTON), 0);
  mouse.Show();
  EXPECT_EQ(mouse.Visible(), 0);
  mouse.Move(300, 300);
  EXPECT_EQ(platform::mousedrv::GetPosition().x, 10);

  mouse.Enable();  // already registered: the queued press stays
  mouse.GetEvent();
  EXPECT_NE(mouse.Pressed(LEFTBUTTON), 0);
  mouse.Move(300, 310);
  EXPECT_EQ(platform::mousedrv::GetPosition().y, 310);
}

TEST_F(NoDeviceTest, EveryGuardedOperationDoesNothingAndTheTickIsNotHooked) {
  EXPECT_EQ(mouse.Exists(), 0);
  EXPECT_EQ(platform::GetTickRoutine(), nullptr);
  mouse.InstallHandler(255, MouseHandler);
  EXPECT_EQ(mouse.handlerInstalled, 0);
  mouse.Enable();
  EXPECT_EQ(mouse.enabled, 0);
  mouse.current = MouseEvent{LB_PRESSED, LEFTBUTTON, 5, 6, 0, 0, 550};
  Report(10, 10, LEFTBUTTON);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), LB_PRESSED);  // untouched
  EXPECT_EQ(mouse.x(), 5);
  EXPECT_EQ(mouse.Pressed(LEFTBUTTON), 0);
  EXPECT_EQ(mouse.InBox(0, 0, 639, 479), 0);
  mouse.Show();
  EXPECT_EQ(mouse.Visible(), 0);
  EXPECT_FALSE(mouse.buffer.HasEvent());
}

// What the driver has registered, left in place.
platform::mousedrv::EventHandler Registered() {
  namespace drv = platform::mousedrv;
  const drv::EventHandler handler = drv::ExchangeEventHandler({});
  drv::ExchangeEventHandler(handler);
  return handler;
}

TEST_F(MouseTest, RegistrationFollowsInstallClearAndTheColourPointer) {
  mouse.Enable();
  mouse.InstallHandler(MB_EVENT, MouseHandler);
  EXPECT_EQ(Registered().mask, MB_EVENT);
  EXPECT_EQ(Registered().routine, MouseHandler);
  Report(300, 300, LEFTBUTTON);  // a move too, which the mask leaves out
  Report(310, 300, LEFTBUTTON);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), LB_PRESSED);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), 0);

  // The colour pointer has to follow every move; the moves are not queued for it.
  mouse.SetCursor(cgcPlus);
  EXPECT_EQ(Registered().mask, MB_EVENT | MOUSE_MOVED);
  Report(320, 300, LEFTBUTTON);
  EXPECT_EQ(ColorGraphicsCursor::x, 320);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), 0);
  mouse.SetCursor(gcHand);
  EXPECT_EQ(Registered().mask, MB_EVENT);

  Report(320, 300, 0);
  mouse.InstallHandler();  // a new registration drops what was queued
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), 0);
  mouse.ClearHandler();
  EXPECT_EQ(Registered().routine, nullptr);
  Report(320, 300, LEFTBUTTON);
  EXPECT_FALSE(mouse.buffer.HasEvent());
}

TEST_F(MouseTest, ColourPointerKeepsMovesTheMaskLeavesOutOutOfTheRingButNotWhatCameWithThem) {
  mouse.Enable();
  mouse.InstallHandler(MB_EVENT, MouseHandler);
  mouse.SetCursor(cgcPlus);
  Report(300, 300, LEFTBUTTON);  // moved and pressed in one report
  EXPECT_EQ(ColorGraphicsCursor::x, 300);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), LB_PRESSED);
  EXPECT_EQ(mouse.x(), 300);

  // A text pointer takes over without a new registration: the move bit stays with the driver.
  mouse.SetCursor(tdef);
  ASSERT_EQ(Registered().mask, MB_EVENT | MOUSE_MOVED);
  Report(310, 300, LEFTBUTTON);
  EXPECT_FALSE(mouse.buffer.HasEvent());
  Report(320, 300, 0);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), LB_RELEASED);
}

TEST_F(MouseTest, LeavingClientModeRegistersTheButtonMaskThenDisableTakesItOut) {
  StartEventMode();
  Report(100, 100, LEFTBUTTON);
  mouse.InstallHandler(MouseEventHandler(MB_EVENT, MouseHandler));
  EXPECT_EQ(Registered().mask, MB_EVENT);
  EXPECT_FALSE(mouse.buffer.HasEvent());
  mouse.Disable();
  EXPECT_EQ(Registered().routine, nullptr);
  EXPECT_EQ(mouse.currentHandler.mask, MB_EVENT);
  EXPECT_EQ(Shown(100, 100), Background());

  // The next entry: the hand and the repeat settings are still set.
  mouse.InstallHandler(255, MouseHandler);
  mouse.Enable();
  mouse.Show();
  EXPECT_EQ(Registered().mask, 255);
  EXPECT_EQ(Shown(100, 100), kWhite);
  EXPECT_EQ(mouse.repeatMask, RIGHTBUTTON);
}

TEST_F(MouseTest, DisableAndEnableDropQueuedEventsAndClicksButKeepTheRegistration) {
  StartEventMode();
  Report(10, 10, LEFTBUTTON);
  Report(10, 10, 0);
  mouse.GetEvent();
  ASSERT_EQ(mouse.MultiClick(LEFTBUTTON), 1);
  Report(20, 20, LEFTBUTTON);  // still queued when the pane scrolls
  mouse.Disable();
  EXPECT_EQ(mouse.Visible(), 0);
  EXPECT_EQ(mouse.handlerInstalled, 0);
  EXPECT_EQ(mouse.Click[0].count, 0);
  EXPECT_EQ(Shown(20, 20), Background());
  Report(30, 30, 0);
  mouse.Enable();
  mouse.Show();
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), 0);
  Report(40, 40, LEFTBUTTON);
  mouse.GetEvent();
  EXPECT_EQ(mouse.Event(), MOUSE_MOVED | LB_PRESSED);
  EXPECT_EQ(Shown(40, 40), kWhite);
}

TEST_F(MouseTest, WithoutAHandlerPressedAndReleasedAskTheDriver) {
  mouse.Enable();
  Report(10, 20, LEFTBUTTON);
  Report(15, 25, 0);
  Report(30, 40, LEFTBUTTON);
  EXPECT_EQ(mouse.Pressed(LEFTBUTTON), 2);
  EXPECT_EQ(mouse.x(), 30);
  EXPECT_EQ(mouse.y(), 40);
  EXPECT_EQ(mouse.Button(), LEFTBUTTON);
  EXPECT_EQ(mouse.Pressed(LEFTBUTTON), 0);
  EXPECT_EQ(mouse.x(), 30);
  EXPECT_EQ(mouse.Released(LEFTBUTTON), 1);
  EXPECT_EQ(mouse.x(), 15);
  EXPECT_EQ(mouse.Pressed(RIGHTBUTTON), 0);
  mouse.Position();
  EXPECT_EQ(mouse.x(), 30);
  EXPECT_EQ(mouse.y(), 40);
  mouse.Motion();
  Report(38, 40, LEFTBUTTON);
  mouse.Motion();
  EXPECT_EQ(mouse.xCount(), 8);
  EXPECT_EQ(mouse.yCount(), 0);
}

int previous_ticks = 0;
void PreviousTick() {
  ++previous_ticks;
}
int foreign_calls = 0;
void Foreign(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
  ++foreign_calls;
}

TEST_F(MouseTest, StartUpHooksTheTickAfterThePreviousRoutineAndTakeDownGivesBothBack) {
  std::destroy_at(&mouse);
  platform::SetTickRoutine(PreviousTick);
  std::construct_at(&mouse);
  EXPECT_EQ(oldInterrupt_1C, PreviousTick);
  EXPECT_EQ(platform::GetTickRoutine(), RepeatHandler);
  EXPECT_EQ(mouse.Info.majorvers, 8);
  previous_ticks = 0;
  Tick(3);
  EXPECT_EQ(previous_ticks, 3);

  StartEventMode();
  Report(100, 100);
  ASSERT_EQ(Shown(100, 100), kWhite);
  mouse.oldHandler = MouseEventHandler(MB_PRESSED, Foreign);  // as another program might leave it
  std::destroy_at(&mouse);
  EXPECT_EQ(platform::GetTickRoutine(), PreviousTick);
  EXPECT_EQ(Shown(100, 100), Background());  // the driver was reset
  foreign_calls = 0;
  Report(100, 100, LEFTBUTTON);
  EXPECT_EQ(foreign_calls, 1);

  platform::SetTickRoutine(nullptr);
  std::construct_at(&mouse);
}

TEST_F(MouseTest, TakeDownGivesBackTheRegistrationFoundEvenWithTheColourPointerActive) {
  mouse.Enable();
  mouse.InstallHandler(MB_EVENT, MouseHandler);
  mouse.SetCursor(cgcPlus);
  mouse.oldHandler = MouseEventHandler(MB_PRESSED, Foreign);
  std::destroy_at(&mouse);
  EXPECT_EQ(Registered().mask, MB_PRESSED);
  EXPECT_EQ(Registered().routine, Foreign);
  std::construct_at(&mouse);
}

// Runs this program again, with --no-mouse, for the one test below; the global `mouse` is then
// built without a device, before main.
TEST(NoMouseArgument, ProgramStartedWithItHasNoDevice) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string command = std::string("XJ_MOUSE_CHILD=1 '") + self +
                              "' --gtest_filter=NoMouseArgumentChild.* --no-mouse 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, child)) output.append(chunk, n);
  EXPECT_EQ(pclose(child), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

TEST(NoMouseArgumentChild, SeesNoDevice) {
  if (std::getenv("XJ_MOUSE_CHILD") == nullptr) GTEST_SKIP() << "run by NoMouseArgument";
  EXPECT_EQ(mouse.Exists(), 0);
  EXPECT_EQ(mouse.Buttons(), 0);
  EXPECT_EQ(platform::GetTickRoutine(), nullptr);
  EXPECT_FALSE(platform::mousedrv::DeviceAttached());
}

}  // namespace
}  // namespace mouse_test
