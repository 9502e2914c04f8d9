// The machine's own services: the program name that the shared services put before their
// messages.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/program.h"

namespace platform {
namespace {

TEST(ProgramName, IsTheStartedNameUntilSetAndStartsTheSharedMessages) {
  EXPECT_EQ(ProgramName(), "platform_host_tests");
  for (const char* name : {"picpack", "xjclient"}) {
    SetProgramName(name);
    testing::internal::CaptureStderr();
    ReportLineFailure("the line is gone");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(name) + ": the line is gone\n");
  }
}

}  // namespace
}  // namespace platform
