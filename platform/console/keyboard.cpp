#include "platform/console/keyboard.h"

#include <deque>

#include "platform/machine/host.h"
#include "platform/machine/poll.h"

namespace platform {

namespace {

std::deque<uint8_t>& Buffer() {
  static std::deque<uint8_t> buffer;
  return buffer;
}

uint8_t shift_state = 0;

}  // namespace

void PushKey(uint8_t code) {
  Buffer().push_back(code);
  NoteActivity();
}

void PushExtendedKey(uint8_t scan_code) {
  Buffer().push_back(0);
  Buffer().push_back(scan_code);
  NoteActivity();
}

void SetShiftState(uint8_t state) {
  shift_state = state;
}
int KeysQueued() {
  return static_cast<int>(Buffer().size());
}
void ClearKeys() {
  Buffer().clear();
}

bool KeyWaiting() {
  // A key already waiting is the answer; only an empty buffer needs the system asked.
  if (Buffer().empty()) Poll();
  return !Buffer().empty() || QuitRequested();
}

int ReadKey() {
  for (;;) {
    if (QuitRequested()) {
      // A closed window ends every loop the way ESC does; an extended key cut in half would not.
      Buffer().clear();
      return key::kEsc;
    }
    if (!Buffer().empty()) {
      const uint8_t code = Buffer().front();
      Buffer().pop_front();
      NoteActivity();
      return code;
    }
    Poll();
  }
}

uint8_t ShiftState() {
  return shift_state;
}

}  // namespace platform
