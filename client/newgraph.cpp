/*
 * Ties graphics mode to an object's lifetime: construction opens it or ends the program, and
 * destruction closes it.
 */
#include "client/newgraph.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"

BGI::BGI() {
  gdriver = platform::kDetectDriver;
  // InitGraph works on int variables, so what it leaves in them is narrowed into the 16-bit fields
  // afterwards.
  int driver = gdriver, mode = gmode;
  const platform::GraphError result = platform::InitGraph(driver, mode);
  gdriver = int16_t(driver);
  gmode = int16_t(mode);
  errorcode = int16_t(result);
  if (result != platform::GraphError::kOk) {
    std::printf("Graphics error: %s\n", platform::GraphErrorMsg(result));
    std::printf("press any key to halt:");
    std::fflush(stdout);
    platform::ReadKey();
    std::exit(1);
  }
}

BGI::~BGI() {
  platform::CloseGraph();
}
