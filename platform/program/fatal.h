// The end of the program for a condition it cannot go on from while graphics mode may be open (no
// memory left): the screen goes back to text first, so the message is not left behind a picture.
#pragma once

namespace platform {

// Closes graphics mode when it is open, writes `message` on standard output and ends the program
// with status 1.
[[noreturn]] void FailWithMessage(const char* message);

}  // namespace platform
