/*
 * Ties graphics to an object's lifetime: the constructor lets the library detect a driver and
 * keeps the driver, mode and result, and the destructor closes graphics.
 */
#include "screen/bgi.h"

#include <cstdio>

#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"
#include "platform/program/program.h"

BGI::BGI() {
  gdriver = platform::kDetectDriver;
  int driver = gdriver, mode = gmode;
  const platform::GraphError result = platform::InitGraph(driver, mode);
  gdriver = int16_t(driver);
  gmode = int16_t(mode);
  errorcode = int16_t(result);
  if (result != platform::GraphError::kOk) {
    std::printf("Graphics error: %s\n", platform::GraphErrorMsg(result));
    std::printf("press any key to halt:");
    // No newline ends the prompt, so it is flushed before the wait.
    std::fflush(stdout);
    platform::ReadKey();
    platform::Exit(platform::ExitStatus::kFailure);
  }
}

BGI::~BGI() {
  platform::CloseGraph();
}
