/*
 * Keeps one flag, whether the clocks of the game shown stand, from the lines LineParse passes in
 * before it dispatches them. A clocks line for that game sets the flag and both times. Lines of
 * several other forms only clear it and are still left for LineParse to handle. Text that fails
 * the scan or names another game changes nothing.
 */
#include "game/clock_hold.h"

#include <algorithm>
#include <cstring>

#include "core/line_scan.h"
#include "core/record.h"
#include "game/clock.h"
#include "platform/machine/clock.h"
#include "screen/panes.h"

namespace {

bool held = false;

// The clocks line's fields: the game's number and both clocks, and whether they stand.
struct ClocksLine {
  int64_t game = 0;
  bool stand = false;
  int64_t red_time = 0, black_time = 0;
};

bool ReadClocksLine(const char* line, ClocksLine& out) {
  if (std::strncmp(line, "Game ", 5) != 0) return false;
  char name[server_line::kNameLength + 1];
  char clocks[server_line::kWordLength + 1], how[server_line::kWordLength + 1];
  core::LineScan scan(line + 5);
  // Both names land in one buffer, as neither is used: in "12 alice - bob clocks run 297 300" bob
  // overwrites alice.
  scan.Int(out.game).Blanks().Word(name).Blanks().SkipWord().Blanks().Word(name).Blanks();
  scan.Word(clocks).Blanks().Word(how).Blanks().Int(out.red_time).Blanks().Int(out.black_time);
  if (!scan.ok() || std::strcmp(clocks, "clocks") != 0) return false;
  out.stand = std::strcmp(how, "stand") == 0;
  return out.stand || std::strcmp(how, "run") == 0;
}

// Values out of range stop at the limit instead of wrapping: 40000 gives 32767.
int16_t Clamp16(int64_t v) {
  return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

bool TakeClocksLine(const char* line, const ServerLine& read, int64_t shown_game) {
  switch (read.form) {
    case LineForm::kCreated:
    case LineForm::kAdded:
    case LineForm::kResult:
    case LineForm::kMove:
      held = false;
      return false;
    case LineForm::kRemoved:
      // The removal of another game leaves the hold as it is.
      if (read.game == shown_game) held = false;
      return false;
    case LineForm::kText:
      break;
    default:
      return false;
  }
  ClocksLine clocks;
  if (shown_game == 0 || !ReadClocksLine(line, clocks) || clocks.game != shown_game) return false;
  held = clocks.stand;
  redtime = Clamp16(clocks.red_time);
  blacktime = Clamp16(clocks.black_time);
  // Counting goes on from now when they run again.
  prev_time = int32_t(platform::TickCount());
  if (clock_shown) {
    WriteTime(redtime, rty);
    WriteTime(blacktime, bty);
  }
  return true;
}

bool ClocksHeld() {
  return held;
}
