// A script that arrives on a pipe: commands appear as their lines complete, a bad line is numbered
// from the feed's start, and the writer's close ends the feed with its last unterminated line.
#include "platform/headless/detail/script_feed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// The test holds the write end of a real pipe, so it decides exactly where the text breaks off
// between two reads.
class ScriptFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    feed_.emplace(fds[0]);
    writer_ = fds[1];
  }
  void TearDown() override {
    // CloseWriter leaves -1 behind, which keeps a descriptor that is already closed from being
    // closed a second time here.
    if (writer_ >= 0) ::close(writer_);
  }
  void Write(const std::string& text) {
    ASSERT_EQ(::write(writer_, text.data(), text.size()), ssize_t(text.size()));
  }
  void CloseWriter() {
    ::close(writer_);
    writer_ = -1;
  }

  // Optional because the feed needs a descriptor, which exists only once SetUp has made the pipe.
  std::optional<platform::ScriptFeed> feed_;
  int writer_ = -1;
};

TEST_F(ScriptFeedTest, CommandsComeAsTheirLinesComplete) {
  std::vector<platform::ScriptCommand> commands;
  // The click stops after its x, so the feed must hold "click left 30 " until the next write
  // brings "50" and the newline.
  Write("wait 5\nclick left 30 ");
  EXPECT_FALSE(feed_->Read(commands));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].op, platform::ScriptOp::kWait);

  Write("50\n# a comment\n\nkey F2\n");
  EXPECT_FALSE(feed_->Read(commands));
  // Read appends to the vector: the wait from before, plus the click and the key. The comment and
  // the empty line add nothing.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1].op, platform::ScriptOp::kClick);
  EXPECT_EQ(commands[1].x, 30);
  EXPECT_EQ(commands[1].y, 50);
  EXPECT_EQ(commands[1].line, 2);
  EXPECT_EQ(commands[2].op, platform::ScriptOp::kKeys);
  EXPECT_EQ(commands[2].line, 5);
  EXPECT_FALSE(feed_->ended());
}

TEST_F(ScriptFeedTest, TheWritersCloseEndsTheFeedWithItsLastLine) {
  std::vector<platform::ScriptCommand> commands;
  Write("wait 1\nwait 2");
  CloseWriter();
  EXPECT_FALSE(feed_->Read(commands));
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].ms, 2);
  EXPECT_TRUE(feed_->ended());
  EXPECT_EQ(feed_->fd(), -1);
  EXPECT_FALSE(feed_->Read(commands));
  EXPECT_EQ(commands.size(), 2u);
}

TEST_F(ScriptFeedTest, ABadLineIsNumberedFromTheFeedsStart) {
  std::vector<platform::ScriptCommand> commands;
  Write("wait 1\n\nfly away\nwait 2\n");
  const auto error = feed_->Read(commands);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->line, 3);
  // The command before the bad line is still handed over; the one after it is not.
  EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
