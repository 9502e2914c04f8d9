// The headless script's pointer commands are a hand: each report goes only once the program has
// taken the one before, so that clicks back to back reach a program that takes one event a pass
// (and polls more than once a pass) through a small event ring, all of them and in order.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "platform/headless/script.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/mousedrv/mousedrv.h"

namespace platform {
namespace {

// An event ring as a program keeps one: filled by the driver's event routine, eight slots holding
// seven events, what does not fit dropped.
struct EventRing {
  struct Event {
    uint16_t events;
    uint16_t x;
  };
  std::array<Event, 8> slots{};
  size_t head = 0, tail = 0;
  int dropped = 0;

  bool Full() const { return (head + 1) % slots.size() == tail; }
  bool Empty() const { return head == tail; }
};
EventRing ring;

void PutInRing(uint16_t events, uint16_t, uint16_t x, uint16_t, uint16_t, uint16_t) {
  if (ring.Full()) {
    ++ring.dropped;
    mousedrv::EventTaken();
    return;
  }
  ring.slots[ring.head] = {events, x};
  ring.head = (ring.head + 1) % ring.slots.size();
}

class ScriptPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ring = EventRing{};
    TheDisplay().mode = DisplayMode::Graphics;
    mousedrv::SetDeviceAttached(true);
    mousedrv::Reset();
    mousedrv::ExchangeEventHandler(
        {mousedrv::kLeftPressed | mousedrv::kLeftReleased | mousedrv::kMoved, PutInRing});
  }
  void TearDown() override {
    mousedrv::ExchangeEventHandler({});
    mousedrv::Reset();
    TheDisplay().mode = DisplayMode::Text;
  }

  // Runs `script` under a loop that polls three times a pass (the mouse, the keys, the line) and
  // takes at most one event a pass; returns the events taken.
  static std::vector<EventRing::Event> RunPasses(const std::string& script) {
    auto host = std::make_unique<HeadlessHost>(ParseScript(script).commands);
    HeadlessHost& headless = *host;
    auto previous = InstallHost(std::move(host));
    std::vector<EventRing::Event> taken;
    const auto start = std::chrono::steady_clock::now();
    while (!headless.script_done() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      for (int poll = 0; poll < 3; ++poll) Poll();
      if (!ring.Empty()) {
        taken.push_back(ring.slots[ring.tail]);
        ring.tail = (ring.tail + 1) % ring.slots.size();
        mousedrv::EventTaken();
        NoteActivity();
      }
    }
    EXPECT_TRUE(headless.script_done());
    InstallHost(std::move(previous));
    return taken;
  }
};

TEST_F(ScriptPointerTest, ClicksBackToBackAllArriveInOrder) {
  std::string script;
  for (int i = 0; i < 19; ++i) script += "click left " + std::to_string(100 + i) + " 200\n";
  const std::vector<EventRing::Event> taken = RunPasses(script);
  EXPECT_EQ(ring.dropped, 0);
  ASSERT_EQ(taken.size(), 2u * 19);
  for (int i = 0; i < 19; ++i) {
    SCOPED_TRACE(i);
    // The press comes with the move onto the point; the release where it was pressed.
    EXPECT_EQ(taken[2 * i].events & mousedrv::kLeftPressed, mousedrv::kLeftPressed);
    EXPECT_EQ(taken[2 * i].x, 100 + i);
    EXPECT_EQ(taken[2 * i + 1].events, mousedrv::kLeftReleased);
    EXPECT_EQ(taken[2 * i + 1].x, 100 + i);
  }
}

TEST_F(ScriptPointerTest, MovesPressesAndReleasesWaitForTheProgramToo) {
  std::string script;
  for (int i = 0; i < 10; ++i) {
    const std::string at = std::to_string(10 * i + 5) + " 50\n";
    script += "move " + at + "press left " + at + "release left " + at;
  }
  const std::vector<EventRing::Event> taken = RunPasses(script);
  EXPECT_EQ(ring.dropped, 0);
  ASSERT_EQ(taken.size(), 3u * 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(taken[3 * i].events, mousedrv::kMoved) << i;
    EXPECT_EQ(taken[3 * i + 1].events, mousedrv::kLeftPressed) << i;
    EXPECT_EQ(taken[3 * i + 2].events, mousedrv::kLeftReleased) << i;
  }
}

// A report the routine is not called for (no registration) is the driver's at once: a program
// that asks the driver, or has no event ring, never holds the script up.
TEST_F(ScriptPointerTest, WithoutAnEventRoutineTheScriptGoesOnAtOnce) {
  mousedrv::ExchangeEventHandler({});
  std::string script;
  for (int i = 0; i < 19; ++i) script += "click left 100 200\n";
  auto host = std::make_unique<HeadlessHost>(ParseScript(script).commands);
  HeadlessHost& headless = *host;
  auto previous = InstallHost(std::move(host));
  for (int i = 0; i < 200 && !headless.script_done(); ++i) Poll();
  EXPECT_TRUE(headless.script_done());
  InstallHost(std::move(previous));
  EXPECT_EQ(mousedrv::GetPressData(0).count, 19);
  EXPECT_EQ(mousedrv::EventsUntaken(), 0);
}

}  // namespace
}  // namespace platform
