// Accounts, ratings and games that outlive a connection or the server, driven through the
// server's byte interface on a database in memory that outlives the server when a test needs it.
#include <gtest/gtest.h>

#include "core/server_line.h"

#include <algorithm>
#include <set>

#include "server/login.h"
#include "server/store/database.h"
#include "server/store/password_worker.h"
#include "server/store/rating.h"
#include "tests/server/accounts_fixture.h"

namespace qsrv {
namespace {

TEST_F(AccountsTest, APasswordRegistersTheNameAndEveryLoginAsksForIt) {
  Start();
  const UserId alice = Join("alice");
  EXPECT_EQ(SayLines(alice, "password"), Text{"Usage: password NEW"});
  EXPECT_EQ(SayLines(alice, "password abc"),
            Text{"A password is 6 to 64 characters without blanks."});
  EXPECT_EQ(SayLines(alice, "password two words"), Text{"Usage: password NEW"});
  const std::string answer = Say(alice, "password s3cret!");
  EXPECT_EQ(Lines(answer),
            Text{"alice is registered: logging in with it asks for this password from now on."});
  EXPECT_EQ(answer.find("s3cret"), std::string::npos);
  Leave(alice);

  // The name in any case asks for the password, which is checked exactly.
  const UserId again = server_->Connect();
  server_->TakeOutput(again);
  EXPECT_EQ(Say(again, "ALICE"), "\r\npassword: ");
  const std::string in = Say(again, "s3cret!");
  EXPECT_NE(in.find("Welcome to qsrv, alice."), std::string::npos) << in;
  EXPECT_EQ(in.find("s3cret"), std::string::npos);
  // A registered password is changed only by whoever knows it: a session left open does not
  // give the account away.
  EXPECT_EQ(Say(again, "password n3w-one"), "\r\ncurrent password: ");
  EXPECT_EQ(Say(again, "wrong-one"), "\r\nWrong password; the password is not changed.\r\n");
  // As after a wrong password at login, the next try waits a second.
  now_ += kWrongPasswordWaitMs;
  server_->Tick();
  EXPECT_NE(server_->TakeOutput(again).find("QSRV% "), std::string::npos);
  EXPECT_EQ(Say(again, "password n3w-one"), "\r\ncurrent password: ");
  EXPECT_EQ(SayLines(again, "s3cret!"), Text{"Your password is changed."});
  Leave(again);
  const UserId old = LogIn("alice", "s3cret!");
  EXPECT_EQ(login_answer_, "");  // waiting: the old password is wrong now
  server_->Disconnect(old);
  const UserId changed = LogIn("alice", "n3w-one");
  EXPECT_NE(login_answer_.find("Welcome to qsrv, alice."), std::string::npos);
  EXPECT_TRUE(LineStarting(SayLines(changed, "who"), "  alice").starts_with("  alice       1500"));
  // While alice is here nobody else gets as far as the password.
  const UserId other = server_->Connect();
  server_->TakeOutput(other);
  EXPECT_EQ(SayLines(other, "alice"), Text{"alice is already here; choose another name."});
}

// Each wrong password holds the connection's lines for a second (the server goes on for
// everyone else), and the third closes it.
// The worker holds one job per user, the latest, and none for a user who has gone: what a
// connection can queue is one hash, whatever it sends.
TEST(PasswordWorker, OneJobAUserAndNoneForOneGone) {
  PasswordWorker worker(PasswordCost::kInteractive, 1);
  const std::optional<std::string> hash = HashPassword("right-one", PasswordCost::kLeast);
  ASSERT_TRUE(hash);
  // The first job, a hash at the interactive cost, keeps the worker busy while the others are
  // asked for.
  worker.Submit({1, std::nullopt, "new-password", ""});
  for (const char* tried : {"wrong-1", "wrong-2", "right-one"}) worker.Submit({2, hash, tried, ""});
  for (int i = 0; i < 50; ++i) worker.Submit({3, hash, "wrong-" + std::to_string(i), ""});
  worker.Forget(3);
  std::vector<PasswordDone> done;
  for (int waited = 0; worker.Busy() && waited < 20'000; waited += 10) {
    for (PasswordDone& d : worker.Take()) done.push_back(std::move(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].user, 1);
  EXPECT_TRUE(done[0].hash);
  EXPECT_EQ(done[1].user, 2);
  EXPECT_TRUE(done[1].matches);  // the last one asked took the place of those before it
}

// Guessers from one address wait behind each other, not ahead of a user from another.
TEST(PasswordWorker, TheAddressServedLeastLatelyGoesFirst) {
  PasswordWorker worker(PasswordCost::kInteractive, 1);
  const std::optional<std::string> hash = HashPassword("right-one", PasswordCost::kLeast);
  ASSERT_TRUE(hash);
  worker.Submit({1, std::nullopt, "new-password", "10.0.0.1"});  // busy meanwhile
  for (UserId guesser = 2; guesser <= 6; ++guesser)
    worker.Submit({guesser, hash, "wrong-one", "10.0.0.1"});
  worker.Submit({7, hash, "right-one", "10.0.0.2"});
  std::vector<UserId> order;
  for (int waited = 0; worker.Busy() && waited < 20'000; waited += 10) {
    for (const PasswordDone& d : worker.Take()) order.push_back(d.user);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(order, (std::vector<UserId>{1, 7, 2, 3, 4, 5, 6}));
}

// The jobs of different users are done by as many workers at once: four hashes by two workers
// run two at a time, and take less time than by one, measured side by side.
TEST(PasswordWorker, WorkersHashAtTheSameTime) {
  constexpr int kJobs = 4;
  auto time_all = [](int workers) {
    PasswordWorker worker(PasswordCost::kInteractive, workers);
    const auto start = std::chrono::steady_clock::now();
    for (UserId user = 1; user <= kJobs; ++user)
      worker.Submit({user, std::nullopt, "password-" + std::to_string(user),
                     "10.0.0." + std::to_string(user)});
    std::set<UserId> hashed;
    while (worker.Busy()) {
      for (const PasswordDone& d : worker.Take()) {
        EXPECT_TRUE(d.hash);
        hashed.insert(d.user);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(hashed.size(), static_cast<size_t>(kJobs));
    EXPECT_EQ(worker.MostAtOnce(), workers);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double one = time_all(1);
  const double two = time_all(2);
  // About half on an idle machine; other work on the machine takes some of the difference.
  EXPECT_LT(two, 0.9 * one) << "one worker " << one << " s, two " << two << " s";
}

TEST_F(AccountsTest, WrongPasswordsWaitASecondEachAndTheThirdCloses) {
  Start();
  Leave(Register("alice", "right-one"));
  const UserId bob = Join("bob");
  const UserId id = server_->Connect();
  server_->TakeOutput(id);
  Say(id, "alice");
  EXPECT_EQ(Say(id, "wrong-1"), "");
  server_->Receive(id, "right-one\r");
  EXPECT_TRUE(server_->HasWaitingLines(id));
  EXPECT_FALSE(server_->HasLinesToRun(id));
  EXPECT_LE(server_->MsUntilNextEvent(), 1000);
  EXPECT_EQ(SayLines(bob, "games"), Text{"Games in progress: 0"});
  now_ += 999;
  server_->Tick();
  EXPECT_EQ(server_->TakeOutput(id), "");
  now_ += 1;
  server_->Tick();
  EXPECT_EQ(server_->TakeOutput(id), "\r\nWrong password.\r\npassword: ");
  ASSERT_TRUE(server_->HasLinesToRun(id));
  server_->Receive(id, {});
  EXPECT_NE(server_->TakeOutput(id).find("Welcome to qsrv, alice."), std::string::npos);
  Leave(id);

  const UserId guesser = server_->Connect();
  std::string seen = Say(guesser, "alice");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    seen += Say(guesser, "guess-" + std::to_string(attempt));
    now_ += 1000;
    server_->Tick();
    seen += server_->TakeOutput(guesser);
    EXPECT_EQ(server_->Closing(guesser), attempt == 3);
  }
  EXPECT_EQ(seen,
            "login: \r\npassword: \r\nWrong password.\r\npassword: \r\nWrong password.\r\n"
            "password: \r\nWrong password; the connection is closed.\r\n");
}

// A client that reconnects sends its mode before it is in: kept, applied once it is, never
// taken for a name or a password, and answered with nothing: the prompt it came to stands.
TEST_F(AccountsTest, AModeSetBeforeLoginIsAppliedOnceIn) {
  Start();
  Leave(Register("alice", "right-one"));
  const UserId id = server_->Connect();
  server_->TakeOutput(id);
  EXPECT_EQ(Say(id, "set client on"), "");
  EXPECT_EQ(Say(id, "alice"), "\r\npassword: ");
  EXPECT_EQ(Say(id, "SET CLIENT ON"), "");
  const std::string in = Say(id, "right-one");
  EXPECT_TRUE(in.ends_with("QSRV% \r\n")) << in;  // client mode's prompt
  const UserId guest = server_->Connect();
  server_->TakeOutput(guest);
  Say(guest, "set verbose off");
  EXPECT_FALSE(Say(guest, "carol").ends_with("QSRV% "));  // quiet: no prompt
  EXPECT_EQ(Say(guest, "who").find("QSRV%"), std::string::npos);
}

TEST(Rating, EloWithK32MovesPointsFromLoserToWinner) {
  const struct {
    int red, black;
    Winner winner;
    int red_after, black_after;
  } cases[] = {
      {1500, 1500, Winner::kRed, 1516, 1484},   {1500, 1500, Winner::kDraw, 1500, 1500},
      {1700, 1500, Winner::kDraw, 1692, 1508},  {1500, 1900, Winner::kRed, 1529, 1871},
      {1500, 1900, Winner::kBlack, 1497, 1903},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RatingsAfter(c.red, c.black, c.winner), std::make_pair(c.red_after, c.black_after))
        << c.red << " " << c.black;
}

// Each side moves by its own K: 64 for the first 20 rated games, 32 after; the P goes with it.
TEST(Rating, AProvisionalRatingMovesTwiceAsFastForItsFirstTwentyGames) {
  const struct {
    int red_games, black_games;
    int red_after, black_after;
    const char* red_shown;
  } cases[] = {
      {0, 0, 1532, 1468, "1532P"},
      {19, 25, 1532, 1484, "1532P"},
      {20, 19, 1516, 1468, "1516"},
      {40, 40, 1516, 1484, "1516"},
  };
  for (const auto& c : cases) {
    const auto [red, black] =
        RatingsAfter(1500, 1500, Winner::kRed, KFactor(c.red_games), KFactor(c.black_games));
    EXPECT_EQ(std::make_pair(red, black), std::make_pair(c.red_after, c.black_after))
        << c.red_games << " " << c.black_games;
    EXPECT_EQ(RatingText(red, c.red_games), c.red_shown);
  }
}

// Only a game with moves between two registered names is rated; the ratings show in `who`
// and in the game lines.
TEST_F(AccountsTest, RatedGamesMoveTheRatingsOfRegisteredNames) {
  Start();
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Register("bob", "bob-pw1");
  const UserId carol = Join("carol");
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  Say(bob, "resign");
  PlayEachOther(alice, bob);
  Say(bob, "resign");  // no moves: not rated
  PlayEachOther(carol, alice);
  Say(carol, "h2e2");
  Say(carol, "resign");  // a guest: not rated
  const auto who = SayLines(carol, "who");
  // Both are provisional: K = 64, and a P beside the rating.
  EXPECT_EQ(LineStarting(who, "  alice"), "  alice       1532P idle");
  EXPECT_EQ(LineStarting(who, "  bob"), "  bob         1468P idle");
  EXPECT_EQ(LineStarting(who, "  carol"), "  carol       1500  idle");
  Say(bob, "match alice");
  const auto created = SayLines(alice, "accept bob");
  EXPECT_EQ(LineStarting(created, "Game 4 bob - alice created."),
            "Game 4 bob - alice created. 0 - 1800 1800 10 1468 1532");
  // The rating is the account's: it comes back with the next login.
  Leave(bob);
  const UserId back = LogIn("bob", "bob-pw1");
  EXPECT_EQ(LineStarting(SayLines(back, "who"), "  bob"), "  bob         1468P idle");
}

// A dropped player has the reconnect time to come back: the game stands still meanwhile, a
// guest's name is kept for its address, and the player gets the game's lines again.
TEST_F(AccountsTest, ADroppedPlayerComesBackToTheGameAsItStood) {
  Start();
  const UserId alice = server_->Connect("alice", "10.0.0.1");
  const UserId bob = Join("bob");
  names_[alice] = "alice";
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  server_->TakeOutput(bob);
  server_->Disconnect(alice);
  // The clocks stand meanwhile, as they were when the line dropped.
  EXPECT_EQ(Lines(server_->TakeOutput(bob)),
            (Text{"alice has lost the connection; the game waits 60 seconds for them to log in "
                  "again.",
                  "Game 1 alice - bob clocks stand 1810 1800"}));
  EXPECT_EQ(SayLines(bob, "h9g7"), Text{"The game waits for alice to come back."});
  now_ += 59'000;
  server_->Tick();
  const UserId stranger = server_->Connect("alice", "10.0.0.2");
  EXPECT_EQ(Lines(server_->TakeOutput(stranger)),
            Text{"alice has a game waiting for them to come back; choose another name."});
  const UserId back = server_->Connect(std::nullopt, "10.0.0.1");
  server_->TakeOutput(back);
  const auto lines = SayLines(back, "alice");
  // The clocks as they were when the line dropped.
  EXPECT_EQ(LineStarting(lines, "Game"),
            "Game 1 alice - bob created. 1 H2-E2 1810 1800 10 1500 1500");
  EXPECT_EQ(lines.back(), "(1) H2-E2");
  EXPECT_EQ(Lines(server_->TakeOutput(bob)),
            (Text{"alice is back.", "Game 1 alice - bob clocks run 1810 1800"}));
  EXPECT_EQ(SayLines(bob, "h9g7"), Text{"Game 1 alice - bob 2 H9-G7 1810 1810"});
}

// Past the reconnect time the game is adjourned; `resume` brings it back once both are here.
TEST_F(AccountsTest, AnAdjournedGameGoesOnWithResumeWhenBothAreHere) {
  ServerOptions options = NoExhibitions();
  options.reconnect_ms = 5'000;
  Start(options);
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  Say(carol, "observe 1");
  now_ += 4'000;
  server_->Disconnect(alice);
  server_->TakeOutput(bob);
  now_ += 4'999;
  server_->Tick();
  EXPECT_EQ(server_->TakeOutput(bob), "");
  now_ += 1;
  server_->Tick();
  EXPECT_EQ(Lines(server_->TakeOutput(bob)),
            (Text{"Game 1 alice - bob Broken off: adjourned.",
                  "Your game with alice is adjourned; type \"resume\" to go on with it later.",
                  "alice has not come back: type \"claim\" to win the game, \"draw\" to end it "
                  "drawn, or nothing to keep it adjourned."}));
  EXPECT_EQ(Lines(server_->TakeOutput(carol)).back(),
            "observe: Game 1 alice - bob removed from observation list.");
  EXPECT_EQ(SayLines(bob, "games"), Text{"Games in progress: 0"});
  EXPECT_EQ(SayLines(bob, "resume"),
            Text{"Your adjourned game with alice goes on when alice is here."});
  EXPECT_EQ(SayLines(bob, "resume carol"), Text{"You have no adjourned game with carol."});
  EXPECT_EQ(SayLines(carol, "resume"), Text{"You have no adjourned game."});

  const UserId back = server_->Connect();
  server_->TakeOutput(back);
  Say(back, "alice");
  EXPECT_EQ(LineStarting(SayLines(back, "alice-pw"), "You have"),
            "You have an adjourned game; type \"resume\" to go on with it.");
  PlayEachOther(carol, bob);
  EXPECT_EQ(SayLines(back, "resume bob"), Text{"bob is playing a game now."});
  Say(bob, "resign");
  // The clocks as they were when the line dropped, the game under a number of its own.
  const Text resumed = {"Game 3 alice - bob created. 1 H2-E2 1810 1796 10 1500 1500", "(1) H2-E2"};
  EXPECT_EQ(SayLines(back, "resume"), resumed);
  Text told = {"alice resumes your adjourned game."};
  told.insert(told.end(), resumed.begin(), resumed.end());
  EXPECT_EQ(Lines(server_->TakeOutput(bob)), told);
  EXPECT_EQ(SayLines(bob, "h9g7"), Text{"Game 3 alice - bob 2 H9-G7 1810 1806"});
  EXPECT_EQ(SayLines(back, "resume").back(), "You are already playing game 3.");
}

// A player whose opponent does not come back in time is told that the game, adjourned, may be
// claimed: `claim` wins it (rated, when it was) and `draw` ends it drawn, both stored; neither
// while the other player is back, nor by anyone else.
TEST_F(AccountsTest, AGameLeftForGoodIsClaimedOrDrawn) {
  ServerOptions options = NoExhibitions();
  options.reconnect_ms = 5'000;
  Start(options);
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Register("bob", "bob-pw-1");
  const UserId carol = Join("carol");
  const auto drop_for_good = [&](UserId red, UserId black, UserId leaver) {
    PlayEachOther(red, black);
    Say(red, "h2e2");
    server_->Disconnect(leaver);
    now_ += 5'000;
    server_->Tick();
    server_->TakeOutput(leaver == red ? black : red);
  };
  EXPECT_EQ(SayLines(bob, "claim"), Text{"You have no game to claim."});
  drop_for_good(alice, bob, alice);
  EXPECT_EQ(SayLines(carol, "claim"), Text{"You have no game to claim."});
  EXPECT_EQ(SayLines(bob, "claim"), Text{"Your game with alice is over: Black wins: red left."});
  EXPECT_EQ(SayLines(bob, "claim"), Text{"You have no game to claim."});
  // Rated as any win between registered names is: bob's first, so his rating is provisional.
  const int bob_rating = RatingsAfter(1500, 1500, Winner::kBlack, KFactor(0), KFactor(0)).second;
  EXPECT_EQ(LineStarting(SayLines(carol, "who"), "  bob"),
            "  bob         " + RatingText(bob_rating, 1) + " idle");
  EXPECT_EQ(LineStarting(SayLines(carol, "stored 3"), "  42:"),
            "  42: alice - bob, 1 move, qsrv game 1, Black wins: red left.");

  drop_for_good(bob, carol, carol);
  EXPECT_EQ(SayLines(bob, "draw"), Text{"Your game with carol is over: Both draw: player left."});
  EXPECT_EQ(LineStarting(SayLines(bob, "stored 3"), "  42:"),
            "  42: bob - carol, 1 move, qsrv game 2, Both draw: player left.");

  const UserId back = LogIn("alice", "alice-pw");
  drop_for_good(bob, back, back);
  LogIn("alice", "alice-pw");
  EXPECT_EQ(SayLines(bob, "claim"),
            Text{"alice is back; type \"resume alice\" to go on with the game."});
}

// Shutdown adjourns every game with its moves and clocks; a server that was not shut down
// (killed) leaves them in progress, and the next server adjourns them with the clocks of
// their last move. Both come back with `resume` on the same database.
TEST_F(AccountsTest, GamesOutliveTheServerOnItsDatabase) {
  std::unique_ptr<Database> db = Database::InMemory();
  Start(NoExhibitions(), {}, db.get());
  const UserId alice = Join("alice");
  const UserId waiting = server_->Connect();
  Say(alice, "play black 1");
  server_->TakeOutput(alice);
  const std::string engine_move = WaitFor(alice, "Game 1 Engine1 - alice 1 ");
  server_->TakeOutput(waiting);
  server_->Shutdown();
  EXPECT_TRUE(server_->Closing(alice));
  EXPECT_TRUE(server_->Closing(waiting));
  EXPECT_EQ(Lines(server_->TakeOutput(waiting)), Text{"The server is shutting down."});
  EXPECT_EQ(Lines(server_->TakeOutput(alice)),
            (Text{"The server is shutting down.", "Game 1 Engine1 - alice Broken off: adjourned.",
                  "Your game with Engine1 is adjourned; type \"resume\" to go on with it later."}));

  Start(NoExhibitions(), {}, db.get());
  const UserId again = Join("alice");
  const auto lines = SayLines(again, "resume");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("Game 1 Engine1 - alice created. 1 ")) << lines[0];
  EXPECT_EQ(ReadServerLine(lines[0].c_str()).red_rating, 1200);
  Say(again, "a6a5");
  const std::string reply = WaitFor(again, "Game 1 Engine1 - alice 3 ");

  Start(NoExhibitions(), {}, db.get());  // the last server went without a word
  const UserId third = Join("alice");
  const auto after_crash = SayLines(third, "resume");
  ASSERT_EQ(after_crash.size(), 4u);
  EXPECT_TRUE(after_crash[0].starts_with("Game 1 Engine1 - alice created. 3 ")) << after_crash[0];
  EXPECT_EQ(after_crash[2], "(2) A6-A5");
}

TEST(Database, MovesAreKeptAsTextAndReadBackUpToTheFirstBadOne) {
  const std::vector<Move> moves = MovesFromText("H2-E2 H9-G7 h0g2");
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(MovesText(moves), "H2-E2 H9-G7 H0-G2");
  EXPECT_EQ(MovesFromText("H2-E2 H2-E2 H9-G7").size(), 1u);  // the second is not legal
  EXPECT_EQ(MovesFromText("H2-E2 zz H9-G7").size(), 1u);
  EXPECT_TRUE(MovesFromText("").empty());
}

}  // namespace
}  // namespace qsrv
