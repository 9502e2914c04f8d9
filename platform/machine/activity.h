// The count of things a loop may act on, which the polling point reads to tell whether to wait: the
// services below it (keys, pointer reports, the line, quit requests) note each one here, so that
// none of them needs the polling point itself.
#pragma once

#include <cstdint>

namespace platform {

// Something a loop may act on: a key or a pointer report has come, or the program has taken a key,
// a received byte or a mouse event (so that it may have more to take). The next Poll does not wait.
// Both are in line: every pass of a loop asks a few times.
extern uint64_t activity_count;
inline void NoteActivity() {
  ++activity_count;
}
// How many there have been.
inline uint64_t ActivityCount() {
  return activity_count;
}

}  // namespace platform
