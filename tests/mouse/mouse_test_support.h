// A fixture that starts the global `mouse` afresh for each test: its take-down and start-up run
// again against a freshly reset driver, on a stepped clock and a host that never waits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "input/mouse_setup.h"
#include "mouse/mouse.h"
#include "platform/console/keyboard.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/mousedrv/mousedrv.h"
#include "platform/mousedrv/pointer_input.h"

namespace mouse_test {

class InstantHost : public platform::Host {
 public:
  void TakeEvents() override {}
  void Present(const platform::Display&) override {}
  void Wait(const std::vector<int>&, int) override {}
  void Bell() override {}
  void ShowLineFailure(const std::string&) override {}
};

// Far from midnight, so that no press is stamped with time 0; the clock's ticks since start and
// since midnight then step together.
constexpr uint64_t kStartMs = 10'000;
constexpr uint8_t kBackground = 9;

// What client mode does on entry.
inline void StartEventMode() {
  mouse.InstallHandler(255, MouseHandler);
  InitMouse();
}

inline void Report(int x, int y, unsigned buttons = 0) {
  platform::DeliverPointer({x, y, buttons});
}

// Lets `ticks` timer ticks pass, each one polled.
inline void Tick(int ticks = 1) {
  for (int i = 0; i < ticks; ++i) {
    platform::AdvanceClock(platform::MsToNextTick());
    platform::Poll();
  }
}

// The colour shown at (x, y) in the presented picture, the driver's pointer included.
inline uint32_t Shown(int x, int y) {
  const platform::Frame frame = platform::ComposeFrame(false);
  return frame.rgb[size_t(y) * frame.width_px + x];
}

inline uint32_t Background() {
  return platform::EgaToRgb(platform::TheDisplay().palette[kBackground]);
}

class MouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_host_ = platform::InstallHost(std::make_unique<InstantHost>());
    platform::UseSteppedClock(0);
    platform::AdvanceClock(kStartMs);
    platform::RunDueTicks();
    platform::SetShiftState(0);
    platform::Display& display = platform::TheDisplay();
    display.mode = platform::DisplayMode::Graphics;
    std::fill(display.pixels.begin(), display.pixels.end(), kBackground);
    ColorGraphicsCursor::x = ColorGraphicsCursor::y = -1;
    ColorGraphicsCursor::iHeight = 0;
    platform::mousedrv::SetDeviceAttached(DeviceAttached());
    mouse.Restart();
  }
  void TearDown() override {
    platform::mousedrv::SetDeviceAttached(true);
    mouse.Restart();
    platform::InstallHost(std::move(previous_host_));
  }
  virtual bool DeviceAttached() const { return true; }

 private:
  std::unique_ptr<platform::Host> previous_host_;
};

class NoDeviceTest : public MouseTest {
 protected:
  bool DeviceAttached() const override { return false; }
};

}  // namespace mouse_test
