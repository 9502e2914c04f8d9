// What the board input and review tests share: client mode's screen as its entry draws it from the
// state at program start, on the headless display with a stepped clock, the global `mouse` started
// afresh and set up as client mode does, a pty as the line, and a host that feeds pointer reports
// one per poll (so that review mode's own loop can be driven without the event ring overflowing).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/kept_state.h"
#include "core/record.h"
#include "core/xj_config.h"
#include "game/kept_state.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "images/load_image.h"
#include "input/client_keys.h"
#include "input/kept_state.h"
#include "input/mouse_entry.h"
#include "input/mouse_setup.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "mouse/mouse.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"
#include "platform/machine/clock.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/mousedrv/mousedrv.h"
#include "platform/mousedrv/pointer_input.h"
#include "platform/serial/serial.h"
#include "screen/board_drawing.h"
#include "screen/colors.h"
#include "screen/kept_state.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/panes.h"
#include "tests/support/pty_line.h"
#include "tests/support/screen_pixels.h"

namespace board_test {

// Pointer reports and checkpoints, taken one per TakeEvents call. Each call moves the stepped clock
// on by a millisecond, so the next poll takes events again. Once armed and long run dry it keeps
// clicking the left button, which ends any review mode, and counts those clicks: a test that
// expected its own presses to end review mode sees them.
class FeedingHost : public platform::Host {
 public:
  struct Item {
    bool is_report = true;
    platform::PointerReport report;
    std::function<void()> checkpoint;
  };

  void TakeEvents() override {
    platform::AdvanceClock(1);
    if (!items_.empty()) {
      Item item = std::move(items_.front());
      items_.pop_front();
      if (item.is_report) {
        platform::DeliverPointer(item.report);
      } else {
        item.checkpoint();
      }
      return;
    }
    if (!armed_ || ++dry_calls_ < kDryCallsBeforeClicking) return;
    ++extra_clicks_;
    platform::DeliverPointer({extra_x_, extra_y_, LEFTBUTTON});
    platform::DeliverPointer({extra_x_, extra_y_, 0});
  }
  void Present(const platform::Display&) override {}
  void Wait(const std::vector<int>&, int) override {}
  void Bell() override { ++bells_; }
  void ShowLineFailure(const std::string&) override {}

  void Report(int x, int y, unsigned buttons) { items_.push_back({true, {x, y, buttons}, {}}); }
  // Press and release, at (x, y).
  void Click(int x, int y, unsigned buttons) {
    Report(x, y, buttons);
    Report(x, y, 0);
  }
  void Checkpoint(std::function<void()> check) { items_.push_back({false, {}, std::move(check)}); }
  void Arm(int x, int y) {
    armed_ = true;
    dry_calls_ = 0;
    extra_x_ = x;
    extra_y_ = y;
  }
  void Disarm() { armed_ = false; }

  int bells() const { return bells_; }
  int extra_clicks() const { return extra_clicks_; }
  bool dry() const { return items_.empty(); }

 private:
  // Polls that take nothing happen between presses too; only a long run of them means the presses
  // queued did not end review mode.
  static constexpr int kDryCallsBeforeClicking = 200;

  std::deque<Item> items_;
  bool armed_ = false;
  int dry_calls_ = 0;
  int extra_x_ = 0, extra_y_ = 0;
  int extra_clicks_ = 0;
  int bells_ = 0;
};

using test_support::At;
using test_support::Pixels;
using test_support::Region;

inline Pixels Screen() {
  return platform::TheDisplay().pixels;
}

inline bool AllOf(int left, int top, int right, int bottom, uint8_t index) {
  for (uint8_t p : Region(left, top, right, bottom)) {
    if (p != index) return false;
  }
  return true;
}

// `before` with the selection mark put in XOR on point (file, row): what picking a piece there
// must leave on the screen.
inline Pixels WithMark(Pixels before, char file, int16_t row) {
  const auto box = images::DecodeRecord({images::box_image.get(), images::kBoxRecordBytes});
  EXPECT_TRUE(box.has_value());
  if (!box) return before;
  const int left = xabs(file) - RADIUS, top = yabs(row) - (RADIUS - 1);
  for (int y = 0; y < box->height_px; ++y) {
    for (int x = 0; x < box->width_px; ++x) {
      before[size_t(top + y) * platform::kGraphicsWidthPx + left + x] ^= box->At(x, y);
    }
  }
  return before;
}

// The first pixel where two screens differ, for a readable failure.
inline std::string FirstDifference(const Pixels& a, const Pixels& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) {
      return "(" + std::to_string(i % platform::kGraphicsWidthPx) + ", " +
             std::to_string(i / platform::kGraphicsWidthPx) + "): " + std::to_string(a[i]) +
             " vs " + std::to_string(b[i]);
    }
  }
  return a.size() == b.size() ? "none" : "sizes differ";
}

class ClientScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = std::make_unique<FeedingHost>();
    host_ = host.get();
    previous_host_ = platform::InstallHost(std::move(host));
    platform::UseSteppedClock(0);
    platform::AdvanceClock(10'000);
    platform::RunDueTicks();
    platform::ClearKeys();
    platform::mousedrv::SetDeviceAttached(true);

    ASSERT_TRUE(line_.Open());

    int driver = platform::kDetectDriver, mode = 0;
    ASSERT_EQ(platform::InitGraph(driver, mode), platform::GraphError::kOk);
    mouse.Restart();
    ProgramPalette();
    images::LoadImage("tradchar.dat");
    StartAgain();
    mouse.InstallHandler(255, MouseHandler);
    InitMouse();
  }

  // The kept state of the input and the floors below as at program start, and client mode's
  // screen as its entry draws it then: the board in its initial set-up, the menu, an empty command
  // pane.
  static void StartAgain() {
    core::ResetKeptState();
    screen::ResetKeptState();
    game::ResetKeptState();
    input::ResetKeptState();
    platform::SetViewPort(0, 0, maxx, maxy, true);
    platform::SetFillColor(SCREENC);
    platform::Bar(0, 0, maxx, maxy);
    CreateBoard();
    DrawBoardPieces(red_bottom);
    ShowMenu();
    client_line::ShowTypedLine();
    platform::SetViewPort(0, 0, maxx, maxy, true);
  }

  void TearDown() override {
    ClearGameNode();
    images::ReleaseImages();
    platform::CloseGraph();
    line_.Close();
    mouse.Restart();
    platform::ClearKeys();
    platform::InstallHost(std::move(previous_host_));
  }

  // Everything sent so far, and bytes from the far end as the server would send them.
  std::string Sent() { return line_.Sent(); }
  void SendFromServer(const std::string& bytes) { ASSERT_TRUE(line_.SendFromServer(bytes)); }
  void HangUpTheServer() { ASSERT_TRUE(line_.HangUp()); }

  // One press with `buttons` at (x, y) handled, then its release; the press's result.
  static int16_t Press(int x, int y, unsigned buttons = LEFTBUTTON) {
    platform::DeliverPointer({x, y, buttons});
    const int16_t result = HandleMouse();
    platform::DeliverPointer({x, y, 0});
    EXPECT_EQ(HandleMouse(), 0);  // the release presses nothing
    return result;
  }
  static int16_t PressPoint(char file, int16_t row) { return Press(xabs(file), yabs(row)); }

  static int16_t Key(int code) {
    platform::PushKey(uint8_t(code));
    return HandleKeyboard(0);
  }
  static int16_t ExtendedKey(int scan_code) {
    platform::PushExtendedKey(uint8_t(scan_code));
    return HandleKeyboard(0);
  }
  static void Type(const std::string& text) {
    for (char c : text) Key(static_cast<unsigned char>(c));
  }

  // A record of the given moves, each applied as a move line applies it.
  static void PlayRecord(const std::vector<const char*>& moves) {
    CreateGameNode();
    for (const char* move : moves) {
      AddGameNode(move);
      MovePiece(gameptr);
    }
  }

  FeedingHost& host() { return *host_; }

 private:
  FeedingHost* host_ = nullptr;
  std::unique_ptr<platform::Host> previous_host_;
  test_support::PtyLine line_;
};

}  // namespace board_test
