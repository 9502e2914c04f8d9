// The child side of the LoadImage death tests: it runs LoadImage the way client mode does, with
// graphics open, and leaves behind what the parent checks.
#pragma once

namespace images::testing {

// kShared sends standard error into the same file as standard output, as "program >log 2>&1" does.
enum class OutputStreams { kSeparate, kShared };

// Sends standard output to "stdout.txt", opens graphics on the headless host, arranges for
// "graphics.txt" to say "open" or "closed" as the program ends, and loads `filename`; ends with
// status 0 if LoadImage returns.
[[noreturn]] void LoadInGraphics(const char* filename,
                                 OutputStreams streams = OutputStreams::kSeparate);

}  // namespace images::testing
