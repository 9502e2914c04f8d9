// The PC keyboard as programs see it: a buffer of key codes (ordinary keys their byte, extended
// keys 0 followed by the scan code), the test and the read without echo, and the BIOS shift-state
// byte.
#pragma once

#include <cstdint>

namespace platform {

// Scan codes of the extended keys.
namespace scan {
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                  kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83;
constexpr uint8_t kCtrlAt = 3;  // Ctrl+@, the key that types NUL
}  // namespace scan

// Codes of the ordinary keys that the programs act on.
namespace key {
constexpr uint8_t kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
}  // namespace key

// Bits of the shift-state byte.
namespace shift {
constexpr uint8_t kRightShift = 1, kLeftShift = 2, kCtrl = 4, kAlt = 8;
}

// The host's side: queue one ordinary key, or an extended key as 0 then its scan code.
void PushKey(uint8_t code);
void PushExtendedKey(uint8_t scan_code);
void SetShiftState(uint8_t state);
// Codes queued and not yet read.
int KeysQueued();
void ClearKeys();

// The program's side. KeyWaiting is a polling point; ReadKey waits (polling) until a code is there.
bool KeyWaiting();
int ReadKey();
uint8_t ShiftState();

}  // namespace platform
