// The headless script: what each command line turns into, and which lines are refused.
#include <gtest/gtest.h>

#include "platform/headless/script.h"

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
      "move 0 0\n");
  ASSERT_FALSE(parsed.error.has_value());
  ASSERT_EQ(parsed.commands.size(), 8u);
  const ScriptCommand& type = parsed.commands[0];
  EXPECT_EQ(type.op, ScriptOp::kKeys);
  EXPECT_EQ(type.line, 4);
  EXPECT_EQ(std::string(type.keys.begin(), type.keys.end()), " two  blanks");
  EXPECT_EQ(parsed.commands[1].keys, (std::vector<uint8_t>{0, 60}));
  EXPECT_EQ(parsed.commands[2].ms, 250);
  EXPECT_EQ(parsed.commands[3].op, ScriptOp::kIdle);
  EXPECT_EQ(parsed.commands[4].file, "out.txt");
  EXPECT_EQ(parsed.commands[5].op, ScriptOp::kPng);
  EXPECT_EQ(parsed.commands[6].op, ScriptOp::kClick);
  EXPECT_EQ(parsed.commands[6].button, 2u);
  EXPECT_EQ(parsed.commands[6].x, 639);
  EXPECT_EQ(parsed.commands[7].op, ScriptOp::kMove);
}

TEST(Script, BadLinesAreNamedByNumber) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"wait 1\nfly away\n", 2}, {"key\n", 1},         {"key ESC ENTER\n", 1},
      {"wait soon\n", 1},        {"wait -5\n", 1},     {"idle\n", 1},
      {"screen\n", 1},           {"png a b\n", 1},     {"click middle 1 1\n", 1},
      {"press left 640 0\n", 1}, {"move 1\n", 1},      {"\n\nrelease left 1 -1\n", 3},
      {"type \xff\n", 1},        {"type \u4e2d\n", 1}, {"\v\nwait\v\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedScript parsed = ParseScript(c.text);
    ASSERT_TRUE(parsed.error.has_value());
    EXPECT_EQ(parsed.error->line, c.line);
    EXPECT_FALSE(parsed.error->message.empty());
  }
}

}  // namespace
}  // namespace platform
