// The users the server names as ready for the connections' loop, against a naive scan of every
// user's output: anyone sent something is named, and users nothing happened to are not, so that
// the loop may leave them alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/server/server_fixture.h"

namespace qsrv {
namespace {

class ReadyUsersTest : public ServerTest {};

TEST_F(ReadyUsersTest, TheReadyOnesAreThoseSentSomethingAndNoOthers) {
  Start();
  const UserId ann = Join("ann");
  const UserId bo = Join("bo");
  const UserId cy = Join("cy");
  const UserId dee = Join("dee");
  const std::vector<UserId> everyone = {ann, bo, cy, dee};
  struct Case {
    UserId from;
    std::string line;
  };
  // Each line answered to its sender alone, or to others too; dee stays idle throughout.
  const Case cases[] = {
      {ann, "who"}, {ann, "tell bo hello"}, {bo, "match cy"}, {cy, "accept bo"},    {bo, "h2e2"},
      {cy, "h9g7"}, {ann, "observe 1"},     {bo, "resign"},   {cy, "nothing-such"}, {ann, "quit"},
  };
  for (const Case& c : cases) {
    server_->TakeReady();
    for (UserId id : everyone) server_->TakeOutput(id);
    server_->Receive(c.from, c.line + "\r");
    server_->Tick();
    const std::vector<UserId> named = server_->TakeReady();
    const std::set<UserId> ready(named.begin(), named.end());
    EXPECT_EQ(ready.size(), named.size()) << c.line << ": a user named twice";
    std::set<UserId> sent;
    for (UserId id : everyone)
      if (!server_->TakeOutput(id).empty() || server_->Closing(id)) sent.insert(id);
    // The sender is named whatever its line did.
    sent.insert(c.from);
    EXPECT_EQ(ready, sent) << c.line;
    EXPECT_FALSE(ready.contains(dee)) << c.line;
  }
}

}  // namespace
}  // namespace qsrv
