// Where the hosts deliver pointing-device reports: absolute positions in 640x480 screen pixels and
// the buttons held (bit 0 left, 1 right, 2 centre). The pointing-device driver takes them.
#pragma once

namespace platform {

struct PointerReport {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
};

using PointerSink = void (*)(const PointerReport& report);
// The driver installs its sink; without one reports are dropped.
void SetPointerSink(PointerSink sink);
void DeliverPointer(const PointerReport& report);

}  // namespace platform
