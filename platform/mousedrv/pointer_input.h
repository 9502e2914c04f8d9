// Where the hosts deliver pointing-device reports: absolute positions in 640x480 screen pixels and
// the buttons held (bit 0 left, 1 right, 2 centre). The pointing-device driver takes them.
#pragma once

namespace platform {

// One report of the device: where the pointer is and which buttons are held.
struct PointerReport {
  int x = 0;
  int y = 0;
  unsigned buttons = 0;
};

// Who takes the reports: the driver installs its sink; without one reports are dropped.
using PointerSink = void (*)(const PointerReport& report);
void SetPointerSink(PointerSink sink);
void DeliverPointer(const PointerReport& report);

}  // namespace platform
