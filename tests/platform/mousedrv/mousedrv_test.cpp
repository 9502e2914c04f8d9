// The pointing-device driver: reset, reports from the host, counts, limits, motion counters, the
// event routine, and the pointer as the presented picture shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/headless/script.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/mousedrv/mousedrv.h"
#include "platform/mousedrv/pointer_input.h"

namespace platform::mousedrv {
namespace {

struct Call {
  uint16_t events, buttons, x, y, x_mickeys, y_mickeys;
};
std::vector<Call> calls;
void Record(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y, uint16_t xm, uint16_t ym) {
  calls.push_back({events, buttons, x, y, xm, ym});
}

void Report(int x, int y, unsigned buttons = 0) {
  DeliverPointer({x, y, buttons});
}

constexpr uint8_t kBackground = 9;
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceAttached(true);
    Display& display = TheDisplay();
    display.mode = DisplayMode::Graphics;
    std::fill(display.pixels.begin(), display.pixels.end(), kBackground);
    calls.clear();
    ASSERT_TRUE(Reset().present);
  }
  void TearDown() override {
    SetDeviceAttached(true);
    Reset();
  }
  static uint32_t Shown(int x, int y) {
    const Frame frame = ComposeFrame(false);
    return frame.rgb[size_t(y) * frame.width_px + x];
  }
  static uint32_t Slot(uint8_t index) { return EgaToRgb(TheDisplay().palette[index]); }
};

TEST_F(DriverTest, ResetAnswersThreeButtonsAndStartsHiddenInTheMiddle) {
  const ResetResult result = Reset();
  EXPECT_EQ(result.buttons, 3);
  const PositionState state = GetPosition();
  EXPECT_EQ(state.x, 320);
  EXPECT_EQ(state.y, 240);
  EXPECT_EQ(Shown(320, 240), Slot(kBackground));
  EXPECT_FALSE(TheDisplay().overlay.hide_host_pointer);

  TheDisplay().mode = DisplayMode::Text;
  Reset();
  EXPECT_EQ(GetPosition().y, 200);
  Report(100, 470);
  EXPECT_EQ(GetPosition().y, 399);  // text mode's screen is 400 rows
}

TEST_F(DriverTest, WithoutDeviceEveryServiceIsInert) {
  SetDeviceAttached(false);
  const ResetResult result = Reset();
  EXPECT_FALSE(result.present);
  EXPECT_EQ(result.buttons, 0);
  ExchangeEventHandler({0xFF, Record});
  ShowPointer();
  Report(10, 20, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(GetPosition().x, 0);
  EXPECT_EQ(GetPressData(0).count, 0);
  EXPECT_EQ(GetDriverInfo().major_version, 0);
  EXPECT_EQ(TheDisplay().overlay.graphics_pixels, nullptr);
  EXPECT_EQ(Shown(10, 20), Slot(kBackground));
}

TEST_F(DriverTest, ReportsStayInsideLimitsAndCallTheRoutineForMaskedConditions) {
  SetHorizontalLimits(200, 100);  // either order
  SetVerticalLimits(50, 150);
  EXPECT_EQ(GetPosition().x, 200);  // the centre was outside: pulled in
  EXPECT_EQ(ExchangeEventHandler({kMoved | kLeftPressed, Record}).routine, nullptr);

  Report(500, 10, 1);
  Report(500, 10, 0);  // a release: not in the mask
  Report(120, 60, 2);  // a move and a right press: only the move
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].events, kMoved | kLeftPressed);
  EXPECT_EQ(calls[0].buttons, 1);
  EXPECT_EQ(calls[0].x, 200);
  EXPECT_EQ(calls[0].y, 50);
  EXPECT_EQ(calls[1].events, kMoved);
  EXPECT_EQ(calls[1].buttons, 2);

  const EventHandler previous = ExchangeEventHandler({});
  EXPECT_EQ(previous.mask, kMoved | kLeftPressed);
  EXPECT_EQ(previous.routine, Record);
  SetPosition(0, 1000);
  EXPECT_EQ(GetPosition().x, 100);
  EXPECT_EQ(GetPosition().y, 150);
}

// A host that keeps where the driver asked it to put its own pointer.
class WarpRecorder : public HeadlessHost {
 public:
  void WarpPointer(int x, int y) override { warps.push_back({x, y}); }
  std::vector<std::pair<int, int>> warps;
};

TEST_F(DriverTest, MovingThePointerMovesTheHostsPointerToo) {
  auto host = std::make_unique<WarpRecorder>();
  WarpRecorder* recorder = host.get();
  InstallHost(std::move(host));
  SetVerticalLimits(0, 199);
  SetPosition(300, 150);
  SetPosition(-5, 900);  // kept inside the limits, and the host is told the kept place
  Report(10, 10);        // a report from the host moves nothing back
  EXPECT_EQ(recorder->warps, (std::vector<std::pair<int, int>>{{300, 150}, {0, 199}}));
  InstallHost(nullptr);
}

// A script's pointer commands reach the driver one report a pass, a click as two, so a program
// that takes one event a pass never sees a burst overrun its ring; and none comes before the
// program has taken the one before, however often it polls.
TEST_F(DriverTest, ScriptedPointerActionsComeOneReportAPass) {
  const ParsedScript script = ParseScript("click left 10 10\nclick right 20 20\nmove 30 30\n");
  ASSERT_FALSE(script.error.has_value());
  InstallHost(std::make_unique<HeadlessHost>(script.commands, 0));
  ExchangeEventHandler({0x7F, Record});
  const std::vector<uint16_t> expected = {kMoved | kLeftPressed, kLeftReleased,
                                          kMoved | kRightPressed, kRightReleased, kMoved};
  for (size_t pass = 0; pass < expected.size(); ++pass) {
    for (int poll = 0; poll < 3; ++poll) Poll();
    ASSERT_EQ(calls.size(), pass + 1) << "pass " << pass;
    EXPECT_EQ(calls.back().events, expected[pass]) << "pass " << pass;
    EXPECT_EQ(EventsUntaken(), 1);
    EventTaken();  // the program takes it
  }
  ExchangeEventHandler({});
  InstallHost(nullptr);
}

TEST_F(DriverTest, PressAndReleaseCountsAreTakenWithTheirLastPositions) {
  Report(10, 11, 1);
  Report(20, 21, 0);
  Report(30, 31, 1 | 4);
  const ButtonTally left = GetPressData(0);
  EXPECT_EQ(left.count, 2);
  EXPECT_EQ(left.x, 30);
  EXPECT_EQ(left.y, 31);
  EXPECT_EQ(left.buttons, 5);
  EXPECT_EQ(GetPressData(0).count, 0);  // the question cleared it
  const ButtonTally released = GetReleaseData(0);
  EXPECT_EQ(released.count, 1);
  EXPECT_EQ(released.x, 20);
  EXPECT_EQ(GetPressData(2).count, 1);
  EXPECT_EQ(GetPressData(1).count, 0);
  const ButtonTally other = GetPressData(3);
  EXPECT_EQ(other.count, 0);
  EXPECT_EQ(other.buttons, 5);
}

TEST_F(DriverTest, MotionCountersFollowTheMickeyRatio) {
  Report(100, 100);
  ReadMotionCounters();
  Report(110, 105);
  Motion motion = ReadMotionCounters();
  EXPECT_EQ(motion.x, 10);  // 8 mickeys per 8 pixels across
  EXPECT_EQ(motion.y, 10);  // 16 down
  EXPECT_EQ(ReadMotionCounters().x, 0);

  SetMickeyRatio(4, 24);
  Report(109, 104);
  Report(108, 103);
  motion = ReadMotionCounters();
  EXPECT_EQ(motion.x, -1);  // two half mickeys
  EXPECT_EQ(motion.y, -6);

  // The routine gets the running counts, which a reading of the counters does not clear.
  ExchangeEventHandler({kMoved, Record});
  Report(116, 103);
  ReadMotionCounters();
  Report(124, 103);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(uint16_t(calls[1].x_mickeys - calls[0].x_mickeys), 4);
}

TEST_F(DriverTest, ShowHideCounterShowsOnlyAtZeroAndNeverGoesAbove) {
  SetPosition(100, 100);
  ShowPointer();
  EXPECT_NE(Shown(100, 100), Slot(kBackground));
  ShowPointer();
  HidePointer();
  EXPECT_EQ(Shown(100, 100), Slot(kBackground));
  HidePointer();
  ShowPointer();
  EXPECT_EQ(Shown(100, 100), Slot(kBackground));
  ShowPointer();
  EXPECT_NE(Shown(100, 100), Slot(kBackground));
}

TEST_F(DriverTest, GraphicsPointerAndsThenXorsAtItsHotSpotWithoutTouchingTheFramebuffer) {
  constexpr auto masks = PointerMasks<1, 16>({".#o~"});
  SetGraphicsPointer(1, 0, masks.data());
  SetPosition(50, 60);
  ShowPointer();
  EXPECT_EQ(Shown(49, 60), Slot(kBackground));
  EXPECT_EQ(Shown(50, 60), kBlack);
  EXPECT_EQ(Shown(51, 60), kWhite);
  EXPECT_EQ(Shown(52, 60), Slot(kBackground ^ 0x0F));
  EXPECT_EQ(Shown(50, 61), Slot(kBackground));
  EXPECT_TRUE(std::all_of(TheDisplay().pixels.begin(), TheDisplay().pixels.end(),
                          [](uint8_t p) { return p == kBackground; }));

  // A large pointer reaches past the first word; at the screen's corners it is cut, not wrapped.
  constexpr auto wide = PointerMasks<2, 2>({"#...............##", ".................o"});
  SetLargeGraphicsPointer(2, 2, 16, 1, wide.data());
  SetPosition(639, 479);
  EXPECT_EQ(Shown(623, 478), kBlack);
  EXPECT_EQ(Shown(639, 478), kBlack);
  EXPECT_EQ(Shown(639, 479), Slot(kBackground));
  EXPECT_EQ(Shown(0, 479), Slot(kBackground));
  SetPosition(0, 0);
  EXPECT_EQ(Shown(0, 0), Slot(kBackground));
  EXPECT_EQ(Shown(1, 0), kWhite);
}

TEST_F(DriverTest, TextPointerMasksTheCellUnderThePosition) {
  Display& display = TheDisplay();
  display.mode = DisplayMode::Text;
  Reset();
  display.CellAt(3, 2) = {'A', 0x1E};
  SetPosition(2 * 8 + 7, 16 + 15);  // column 3, row 2 in 1-based positions
  ShowPointer();
  std::array<Cell, kTextColumns* kTextRows> shown = display.cells;
  display.overlay.text_cells(shown.data());
  // The default pointer keeps the character and turns each colour into its complement.
  EXPECT_EQ(shown[kTextColumns + 2], (Cell{'A', 0x61}));
  SetTextPointer(0, 0x00FF, 0x4F00 | 'x');
  shown = display.cells;
  display.overlay.text_cells(shown.data());
  EXPECT_EQ(shown[kTextColumns + 2], (Cell{'A' ^ 'x', 0x4F}));
  EXPECT_EQ(shown[kTextColumns + 3], display.cells[kTextColumns + 3]);
  SetTextPointer(1, 6, 7);
  shown = display.cells;
  display.overlay.text_cells(shown.data());
  EXPECT_EQ(shown[kTextColumns + 2], (Cell{'A', 0xE1}));
}

TEST_F(DriverTest, PointerIsSeenOnPageZeroOnly) {
  SetPosition(100, 100);
  ShowPointer();
  SetPointerPage(1);
  EXPECT_EQ(GetPointerPage(), 1);
  EXPECT_EQ(Shown(100, 100), Slot(kBackground));
  SetPointerPage(8);
  EXPECT_EQ(GetPointerPage(), 1);
  SetPointerPage(0);
  EXPECT_NE(Shown(100, 100), Slot(kBackground));
}

TEST_F(DriverTest, HostPresentsAgainAndHidesItsPointerWhileThisOneIsInUse) {
  Display& display = TheDisplay();
  uint64_t before = display.generation;
  Report(10, 10);
  EXPECT_EQ(display.generation, before);  // hidden: nothing to present
  ShowPointer();
  EXPECT_TRUE(display.overlay.hide_host_pointer);
  before = display.generation;
  Report(11, 10);
  EXPECT_GT(display.generation, before);
  HidePointer();
  EXPECT_FALSE(display.overlay.hide_host_pointer);
  ExchangeEventHandler({kLeftPressed, Record});
  EXPECT_TRUE(display.overlay.hide_host_pointer);  // the program reads the device
  ExchangeEventHandler({});
  EXPECT_FALSE(display.overlay.hide_host_pointer);
}

TEST_F(DriverTest, IdentifiesItselfAndKeepsTheSpeedThreshold) {
  const DriverInfo info = GetDriverInfo();
  EXPECT_EQ(info.major_version, 8);
  EXPECT_EQ(info.minor_version, 0x20);
  EXPECT_EQ(info.type, 4);
  EXPECT_EQ(info.irq, 0);
  EXPECT_EQ(DoubleSpeedThreshold(), 64);
  SetDoubleSpeedThreshold(32);
  EXPECT_EQ(DoubleSpeedThreshold(), 32);
  SetDoubleSpeedThreshold(0);
  EXPECT_EQ(DoubleSpeedThreshold(), 64);
}

TEST(NoMouseArgument, IsFoundAmongTheArgumentsButNotAsTheProgramName) {
  const char* with[] = {"xjclient", "--headless", "--no-mouse"};
  const char* without[] = {"--no-mouse", "--no-mouses", "-no-mouse"};
  EXPECT_TRUE(ArgumentsAskForNoMouse(3, with));
  EXPECT_FALSE(ArgumentsAskForNoMouse(3, without));
  EXPECT_FALSE(ArgumentsAskForNoMouse(0, nullptr));
}

}  // namespace
}  // namespace platform::mousedrv
