// A value that is never destroyed, for the caches and buffers that drawing keeps: the screen can
// be closed while the program's statics go (a screen object that lives as long as the program
// closes it at exit, drawing what still waits), after a static made on first use would be gone.
#pragma once

namespace platform {

template <typename T>
union Lasting {
  Lasting() : value() {}
  ~Lasting() {}
  T value;
};

}  // namespace platform
