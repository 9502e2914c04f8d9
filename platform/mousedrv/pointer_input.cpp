/*
 * Passes each pointer report on to the one installed sink, noting activity first even when none is
 * installed.
 */
#include "platform/mousedrv/pointer_input.h"

#include "platform/machine/activity.h"

namespace platform {

namespace {
PointerSink sink = nullptr;
}

void SetPointerSink(PointerSink new_sink) {
  sink = new_sink;
}

void DeliverPointer(const PointerReport& report) {
  NoteActivity();
  if (sink != nullptr) sink(report);
}

}  // namespace platform
