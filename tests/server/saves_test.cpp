// The server's writes to its database, made on a thread of their own: a slow disk holds up only
// the players whose move is being written (who see it once it is kept), a full one is told as
// before and leaves a claim to be made again, and what is queued at shutdown is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/store/database.h"
#include "tests/server/accounts_fixture.h"
#include "tests/server/slow_disk.h"
#include "tests/support/scratch_dir.h"

namespace qsrv {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class SavesTest : public AccountsTest {
 protected:
  SavesTest() : dir_("qsrv-saves") {}
  // The server goes before its database.
  ~SavesTest() override { server_.reset(); }

  // A server on a database in a file of the slow disk, written by a thread of its own.
  void StartOnDisk(ServerOptions options = NoExhibitions()) {
    server_.reset();
    db_.reset();
    auto opened = Database::Open((dir_ / "club.db").string());
    ASSERT_TRUE(opened) << opened.Failure().message;
    db_ = std::move(*opened);
    Start(options, {}, db_.get(), nullptr, [] {});
  }

  // Ticks until the user has been sent the text; what came meanwhile, or "" when it did not.
  std::string TickUntil(UserId id, const std::string& text) {
    std::string seen;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      server_->Tick();
      seen += server_->TakeOutput(id);
      if (seen.find(text) != std::string::npos) return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "\"" << text << "\" did not come; got: " << seen;
    return "";
  }

  test_support::SlowDisk disk_;
  test_support::ScratchDir dir_;
  std::unique_ptr<Database> db_;
};

// While the disk takes its time over a move's record, the server goes on for everyone: the
// move is made at once, another user is answered at once, and the opponent sees the move once
// it is kept, not before.
TEST_F(SavesTest, ASlowDiskHoldsUpNobodyAndAMoveIsShownOnceKept) {
  StartOnDisk();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  PlayEachOther(alice, bob);
  server_->SettleWrites();
  server_->TakeOutput(bob);
  disk_.Slow(std::chrono::milliseconds(100));
  const auto start = Clock::now();
  server_->Receive(alice, "h2e2\r");
  server_->TakeOutput(alice);
  EXPECT_EQ(server_->TakeOutput(bob), "");
  EXPECT_EQ(SayLines(carol, "games"),
            (Text{"Games in progress: 1", "  1: alice - bob, 1 move, 0 observers"}));
  const double answered = MsSince(start);
  const std::string seen = TickUntil(bob, "Game 1 alice - bob 1 H2-E2 ");
  const double kept = MsSince(start);
  EXPECT_LT(answered, kept / 4) << "answered in " << answered << " ms, kept in " << kept << " ms";
  EXPECT_NE(seen.find("Game 1 alice - bob 1 H2-E2 "), std::string::npos);
  disk_.Slow(std::chrono::milliseconds(0));
}

// A claim that the full disk would not take is told as a failed save, and stays to be made
// again; once the disk has room it is kept.
TEST_F(SavesTest, AClaimTheDiskWouldNotTakeMayBeMadeAgain) {
  ServerOptions options = NoExhibitions();
  options.reconnect_ms = 5'000;
  StartOnDisk(options);
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Register("bob", "bob-pw-1");
  server_->SettleWrites();
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  server_->Disconnect(alice);
  now_ += 5'000;
  TickUntil(bob, "type \"claim\" to win the game");
  server_->SettleWrites();
  disk_.Full(true);
  server_->Receive(bob, "claim\r");
  EXPECT_NE(TickUntil(bob, "This game could not be saved: the disk is full.\r\n"), "");
  disk_.Full(false);
  server_->Receive(bob, "claim\r");
  EXPECT_NE(TickUntil(bob, "Your game with alice is over: Black wins: red left.\r\n"), "");
  EXPECT_EQ(db_->CountFinished(), 1);
}

// Shutdown waits for the writes still queued: a game adjourned at once behind a slow move is
// on the disk with that move when the server has gone.
TEST_F(SavesTest, WhatIsQueuedAtShutdownIsKept) {
  StartOnDisk();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayEachOther(alice, bob);
  disk_.Slow(std::chrono::milliseconds(20));
  server_->Receive(alice, "h2e2\r");
  server_->Receive(bob, "h9g7\r");
  server_->Shutdown();
  server_.reset();
  disk_.Slow(std::chrono::milliseconds(0));
  const std::vector<GameRecord> adjourned = db_->AdjournedGamesOf("alice");
  ASSERT_EQ(adjourned.size(), 1u);
  EXPECT_EQ(MovesText(adjourned[0].moves), "H2-E2 H9-G7");
}

}  // namespace
}  // namespace qsrv
