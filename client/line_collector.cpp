#include "client/line_collector.h"

#include "core/password_prompt.h"
#include "core/user_name.h"
#include "game/line_parse.h"
#include "screen/panes.h"

namespace collector {
char line[kLineSize];
int16_t cnt = 0;
bool continued = false;
}  // namespace collector

namespace {

constexpr int kMostKept = collector::kLineSize - 1;

// Only the first piece of a line can be a game line: a further piece is the tail of something
// longer (a chat line, say) and is shown, never read as a form of its own.
void HandOn() {
  using namespace collector;
  line[cnt] = '\0';
  if (continued || LineParse(line) == SHOW) comm_y = PrintLine(line, comm_y);
  cnt = 0;
}

void Append(char c) {
  using namespace collector;
  if (cnt == kMostKept) {
    HandOn();
    continued = true;
  }
  line[cnt++] = c;
}

}  // namespace

void ClientMode(char c) {
  using namespace collector;
  password_prompt::NoteReceived(c);
  user_name::NoteReceived(c);
  switch (c) {
    case '\t':
      Append(' ');
      break;
    case '\n':
      if (cnt > 0) HandOn();
      continued = false;
      break;
    case '\r':
      break;
    default:
      Append(c);
      break;
  }
}
