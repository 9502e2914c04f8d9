// The headless script: what each command line turns into, and which lines are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/script.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/mousedrv/mousedrv.h"

namespace platform {
namespace {

TEST(Script, KeyNames) {
  const struct {
    const char* name;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"ESC", {27}},    {"ENTER", {13}},    {"BACKSPACE", {8}}, {"TAB", {9}},    {"F1", {0, 59}},
      {"F2", {0, 60}},  {"F10", {0, 68}},   {"F12", {0, 134}},  {"UP", {0, 72}}, {"PGDN", {0, 81}},
      {"DEL", {0, 83}}, {"a", {'a'}},       {"7", {'7'}},       {"42", {42}},    {"255", {255}},
      {"1", {'1'}},     {"\u00e9", {0x82}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto codes = KeyCodes(c.name);
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(*codes, c.codes);
  }
  // Refused here: a number with a leading zero, one too large for a byte, a name in the wrong
  // case, a function key past F12, two letters that name no key, nothing at all, and a character
  // the PC set lacks.
  for (const char* bad : {"00", "256", "esc", "F13", "ab", "", "\u4e2d"}) {
    EXPECT_FALSE(KeyCodes(bad).has_value()) << bad;
  }
}

TEST(Script, CommandsAndSkippedLines) {
  const ParsedScript parsed = ParseScript(
      "# a comment\n"
      "\n"
      "   \t\v\n"
      "type  two  blanks\r\n"
      "key F2\n"
      "wait 250\n"
      "idle 40\n"
      "screen out.txt\n"
      "png out.png\n"
      "click right 639 479\n"
      "move 0 0\n"
      "state out.json\n");
  ASSERT_FALSE(parsed.error.has_value());
  ASSERT_EQ(parsed.commands.size(), 9u);
  const ScriptCommand& type = parsed.commands[0];
  EXPECT_EQ(type.op, ScriptOp::kKeys);
  EXPECT_EQ(type.line, 4);
  // One blank separates the command from its text; further blanks are typed as they stand, and the
  // carriage return before the newline is dropped.
  EXPECT_EQ(std::string(type.keys.begin(), type.keys.end()), " two  blanks");
  EXPECT_EQ(parsed.commands[1].keys, (std::vector<uint8_t>{0, 60}));
  EXPECT_EQ(parsed.commands[2].ms, 250);
  EXPECT_EQ(parsed.commands[3].op, ScriptOp::kIdle);
  EXPECT_EQ(parsed.commands[4].file, "out.txt");
  EXPECT_EQ(parsed.commands[5].op, ScriptOp::kPng);
  EXPECT_EQ(parsed.commands[6].op, ScriptOp::kClick);
  // Buttons are bits as in the driver's reports, left 1 and right 2, not the index 1 by which
  // GetPressData knows the right button.
  EXPECT_EQ(parsed.commands[6].button, 2u);
  EXPECT_EQ(parsed.commands[6].x, 639);
  EXPECT_EQ(parsed.commands[7].op, ScriptOp::kMove);
  EXPECT_EQ(parsed.commands[8].op, ScriptOp::kState);
  EXPECT_EQ(parsed.commands[8].file, "out.json");
  // A NUL is typed as the PC keyboard gives it, so the key after it stays a key.
  const ParsedScript nul = ParseScript(std::string("type a\0b\n", 9));
  ASSERT_EQ(nul.commands.size(), 1u);
  // A bare zero would read as the first half of a two-byte key and swallow the 'b' as its scan
  // code.
  EXPECT_EQ(nul.commands[0].keys, (std::vector<uint8_t>{'a', 0, scan::kCtrlAt, 'b'}));
}

TEST(Script, BadLinesAreNamedByNumber) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"wait 1\nfly away\n", 2}, {"key\n", 1},
      {"key ESC ENTER\n", 1},    {"wait soon\n", 1},
      {"wait -5\n", 1},          {"idle\n", 1},
      {"screen\n", 1},           {"png a b\n", 1},
      {"click middle 1 1\n", 1}, {"press left 640 0\n", 1},
      {"move 1\n", 1},           {"\n\nrelease left 1 -1\n", 3},
      {"type \xff\n", 1},        {"type \u4e2d\n", 1},
      {"\v\nwait\v\n", 2},       {"state\n", 1},
      {"state a b\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedScript parsed = ParseScript(c.text);
    ASSERT_TRUE(parsed.error.has_value());
    EXPECT_EQ(parsed.error->line, c.line);
    EXPECT_FALSE(parsed.error->message.empty());
  }
}

// `state` runs through the host as a script would: the file holds the display's mode and palette,
// the driver's pointer and the bells rung, as they are when the command runs.
TEST(Script, StateWritesWhatThePictureDoesNotShow) {
  const struct {
    const char* name;
    DisplayMode mode;
    // Without a device the file must give the pointer as hidden at 0, 0, although the test asks
    // for 10, 10 and shows it.
    bool device;
    bool show;
    int x, y;
    int bells;
    const char* expected;
  } cases[] = {
      {"text, no device", DisplayMode::Text, false, true, 10, 10, 0,
       "{\"mode\": \"text\", \"palette\": [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, "
       "63], \"pointer\": {\"x\": 0, \"y\": 0, \"shown\": false}, \"bells\": 0}\n"},
      {"graphics, pointer hidden", DisplayMode::Graphics, true, false, 639, 0, 1,
       "{\"mode\": \"graphics\", \"palette\": [0, 38, 39, 63, 24, 1, 20, 0, 56, 36, 58, 59, 60, "
       "63, 7, 63], \"pointer\": {\"x\": 639, \"y\": 0, \"shown\": false}, \"bells\": 1}\n"},
      {"graphics, pointer shown", DisplayMode::Graphics, true, true, 5, 479, 3,
       "{\"mode\": \"graphics\", \"palette\": [0, 38, 39, 63, 24, 1, 20, 0, 56, 36, 58, 59, 60, "
       "63, 7, 63], \"pointer\": {\"x\": 5, \"y\": 479, \"shown\": true}, \"bells\": 3}\n"},
  };
  constexpr uint8_t kClientPalette[16] = {0,  38, 39, 63, 24, 1,  20, 0,
                                          56, 36, 58, 59, 60, 63, 7,  63};
  const std::string file = ::testing::TempDir() + "state.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Display& display = TheDisplay();
    display.mode = c.mode;
    // The default goes in first so that no colours carry over from the case before.
    display.palette = kDefaultPalette;
    if (c.mode == DisplayMode::Graphics) std::copy_n(kClientPalette, 16, display.palette.begin());
    mousedrv::SetDeviceAttached(c.device);
    // Reset comes after the mode, from which it takes the pointer's range (a reset in text mode
    // would cut y 479 to 399), and before the position and ShowPointer, which it would undo.
    mousedrv::Reset();
    mousedrv::SetPosition(c.x, c.y);
    if (c.show) mousedrv::ShowPointer();
    // A file left by the case before must not stand in for one that this case failed to write.
    std::remove(file.c_str());

    auto host = std::make_unique<HeadlessHost>(ParseScript("state " + file + "\n").commands);
    HeadlessHost& headless = *host;
    auto previous = InstallHost(std::move(host));
    // The bells ring once the new host is installed, so that it counts them, and before TakeEvents
    // runs the command that writes the count.
    for (int i = 0; i < c.bells; ++i) TheHost().Bell();
    headless.TakeEvents();
    EXPECT_TRUE(headless.script_done());
    InstallHost(std::move(previous));

    std::ifstream in(file, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), c.expected);
  }
  // The driver and the display outlive the test, so both are put back for whichever test runs
  // next.
  mousedrv::SetDeviceAttached(true);
  mousedrv::Reset();
  TheDisplay().mode = DisplayMode::Text;
  TheDisplay().palette = kDefaultPalette;
}

// A long script must not look hung: each key goes in as soon as the program has read the one
// before, and a wait lasts its time, not until the next wake-up of an idle loop.
TEST(Script, CommandsGoOnAsSoonAsTheProgramLetsThem) {
  const struct {
    const char* what;
    std::string line;
    int count;
    // Room for slow machines, but not for an idle sleep at each command: 300 keys in 500 ms leave
    // under 2 ms a key, and 50 waits of 4 ms take 200 ms, which leaves 6 ms over for each.
    std::chrono::milliseconds at_most;
  } cases[] = {
      {"keys", "key a\n", 300, std::chrono::milliseconds(500)},
      {"waits", "wait 4\n", 50, std::chrono::milliseconds(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (int i = 0; i < c.count; ++i) text += c.line;
    auto host = std::make_unique<HeadlessHost>(ParseScript(text).commands);
    HeadlessHost& headless = *host;
    auto previous = InstallHost(std::move(host));
    // Keys left over from earlier would be counted with the script's own.
    ClearKeys();
    int keys_read = 0;
    const auto start = std::chrono::steady_clock::now();
    // A wait for keys, as terminal mode has when nothing arrives.
    while (!headless.script_done() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
      // The loop makes no separate call to Poll, so the script has to advance from within the
      // keyboard calls. A key other than 'a' is read but not counted, which leaves the total
      // short.
      if (KeyWaiting()) keys_read += ReadKey() == 'a';
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(headless.script_done());
    InstallHost(std::move(previous));
    EXPECT_EQ(keys_read, c.line == "key a\n" ? c.count : 0);
    EXPECT_LT(took, c.at_most);
  }
}

}  // namespace
}  // namespace platform
