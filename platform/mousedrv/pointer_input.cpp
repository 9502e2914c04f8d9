#include "platform/mousedrv/pointer_input.h"

namespace platform {

namespace {
PointerSink sink = nullptr;
}

void SetPointerSink(PointerSink new_sink) {
  sink = new_sink;
}

void DeliverPointer(const PointerReport& report) {
  if (sink != nullptr) sink(report);
}

}  // namespace platform
