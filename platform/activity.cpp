/*
 * Counts activity notes; a count differing from an earlier reading means something happened
 * between.
 */
#include "platform/activity.h"

namespace platform {

namespace {
uint64_t activity = 0;
}  // namespace

void NoteActivity() {
  ++activity;
}

uint64_t ActivityCount() {
  return activity;
}

}  // namespace platform
