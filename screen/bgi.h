// The graphics object: constructing it opens the 640x480 16-colour screen, destroying it closes it,
// so graphics is open exactly while client mode holds one.
#pragma once

#include <cstdint>

class BGI {
 public:
  int16_t gdriver = 0;
  int16_t gmode = 0;
  int16_t errorcode = 0;

  // A failure to open writes "Graphics error: <reason>" and "press any key to halt:" on standard
  // output, waits for a key and ends the program with status 1.
  BGI();
  ~BGI();
  BGI(const BGI&) = delete;
  BGI& operator=(const BGI&) = delete;
};
