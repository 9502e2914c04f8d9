// The headless host's script: what a test or a user types, clicks and captures, one command a line.
//
// clang-format off
//   key NAME            one key: ESC ENTER BACKSPACE TAB F1..F12 UP DOWN LEFT RIGHT HOME END
//                       PGUP PGDN INS DEL, a single printable character, or a decimal code 1 to 255
//   type TEXT           every character after the first blank, as keys, in order (UTF-8, mapped to
//                       the PC character set; NUL is Ctrl+@, 0 and scan code 3, as on the PC)
//   wait MS             let the program run for MS milliseconds
//   idle MS             wait until nothing has arrived on the line for MS milliseconds and the
//                       program has taken every received byte
//   screen FILE         the text console as 25 lines of 80 characters, UTF-8
//   png FILE            what the display shows, as PNG
//   state FILE          what a picture does not show, as one JSON object: {"mode": "text" or
//                       "graphics", "palette": [16 EGA codes, slot 0 first], "pointer": {"x": X,
//                       "y": Y, "shown": true or false}, "bells": bells rung since start}
//   move X Y            the pointer to (X, Y)
//   press BUTTON X Y    BUTTON (left, right, center) goes down at (X, Y)
//   release BUTTON X Y  and up again
//   click BUTTON X Y    press, then release
// clang-format on
// A pointer command is a hand: its report goes once the program has taken the one before (from the
// driver's event routine, mousedrv::EventsUntaken) and the command ends once the program has taken
// its own, as `key` ends once its keys are read; a click's release waits for its press the same
// way. A program that never takes them holds the script up until the time limit.
// Blank lines and lines starting with # are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class ScriptOp { kKeys, kWait, kIdle, kScreen, kPng, kState, kMove, kPress, kRelease, kClick };

struct ScriptCommand {
  ScriptOp op = ScriptOp::kWait;
  int line = 0;
  // kKeys: the codes to queue, an extended key as 0 and its scan code.
  std::vector<uint8_t> keys;
  int ms = 0;
  std::string file;
  int x = 0, y = 0;
  unsigned button = 0;  // 1 left, 2 right, 4 centre
};

struct ScriptError {
  int line = 0;
  std::string message;
};

// Parses a whole script; on the first bad line returns its number and what is wrong with it.
struct ParsedScript {
  std::vector<ScriptCommand> commands;
  std::optional<ScriptError> error;
};
ParsedScript ParseScript(const std::string& text);

// The codes of one key name as `key` takes it, or nothing when the name is not a key.
std::optional<std::vector<uint8_t>> KeyCodes(const std::string& name);

}  // namespace platform
