// The club's commands through the server's byte interface: seeks, rematches, aborts and
// takebacks by consent, talk around a game, finger and history, ignores, and what
// administrators may do; the records on a database in memory that outlives the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/server_line.h"
#include "server/lines.h"
#include "server/store/database.h"
#include "tests/server/accounts_fixture.h"

namespace qsrv {
namespace {

// Plays several users against one server, sending typed commands and comparing the lines each user
// gets back. A test starts a server with StartClub, brings users in with Register, Join or LogIn,
// sends commands with Say or SayLines, and reads through Output what the other users were told.
// Output takes the waiting text away, so tests often call it only to clear earlier lines before an
// exact comparison. Tests of lasting records pass one in-memory database to StartClub twice, so
// the second server has to find what the first one stored.
class ClubTest : public AccountsTest {
 protected:
  // The database is borrowed: a test that passes one owns it and must keep it alive across each
  // server started on it. The admin name "root" gives no power until somebody registers it, as the
  // administrators' test below shows.
  void StartClub(Database* db = nullptr) {
    ServerOptions options = NoExhibitions();
    options.admins = {"root"};
    Start(options, ReadPgn(BuiltInGames()).games, db);
  }
  // Whether a line of the output says the text.
  static bool Has(const Text& lines, const std::string& text) {
    // A match anywhere in a line is enough, and no lines at all gives false, so an expected false
    // also holds when nothing was sent.
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != line.npos; });
  }
  Text Output(UserId id) { return Lines(server_->TakeOutput(id)); }
  // The last line of the form among them, read as the client reads it.
  static std::optional<ServerLine> LineOf(const Text& lines, LineForm form) {
    // A later line of the form replaces an earlier one. The result stays empty when no line has
    // the form, which is why callers assert it before reading fields.
    std::optional<ServerLine> last;
    for (const std::string& line : lines)
      if (const ServerLine reading = ReadServerLine(line.c_str()); reading.form == form)
        last = reading;
    return last;
  }
};

// Each listener stands for one case: bob is free, carol has seeks turned off, dave is in a game.
// Seek numbers go on counting: alice's second seek is 2, and 1 is not used again, so an old number
// cannot lead to the new terms.
TEST_F(ClubTest, ASeekIsHeardByThoseFreeAndAcceptedByNumberOnItsTerms) {
  StartClub();
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  const UserId dave = Join("dave");
  const UserId erin = Join("erin");
  PlayEachOther(dave, erin);
  Say(carol, "set seeks off");
  // The first number is minutes and the second is seconds a move, so 3 becomes 180 seconds. Alice
  // is registered and names no kind, which gives a rated seek; a guest gets a casual one below
  // even when asking for rated.
  EXPECT_EQ(SayLines(alice, "seek 3 2"),
            Text{"Your seek 1 is out: 180 seconds and 2 seconds a move, rated; you play red."});
  EXPECT_EQ(Output(bob), Text{"alice (1500P) seeks a game: 180 seconds and 2 seconds a move, "
                              "rated; type \"accept 1\"."});
  // Not to a player, nor to one who turned seeks off.
  EXPECT_EQ(Output(carol), Text{});
  EXPECT_EQ(Output(dave), Text{});
  // A new seek takes the place of the last.
  Say(alice, "seek 5 0 casual");
  // Clears the news of seek 2, so that bob's next answers can be compared exactly.
  Output(bob);
  EXPECT_EQ(SayLines(carol, "sought"),
            (Text{"Seeks: 1", "  2: alice 1500P, 300 seconds and 0 seconds a move, casual"}));
  EXPECT_EQ(SayLines(bob, "accept 1"), Text{"There is no seek 1 (see \"sought\")."});
  EXPECT_EQ(SayLines(alice, "accept 2"), Text{"That is your own seek."});
  // The seeker takes red, as the seek promised, and 5 minutes arrive as 300 seconds with no
  // increment.
  const auto created = LineOf(SayLines(bob, "accept 2"), LineForm::kCreated);
  ASSERT_TRUE(created);
  EXPECT_STREQ(created->red, "alice");
  EXPECT_STREQ(created->black, "bob");
  EXPECT_EQ(created->red_time, 300);
  EXPECT_EQ(created->increment, 0);
  // The game took the seek.
  EXPECT_EQ(SayLines(carol, "sought"), Text{"Seeks: 0"});
  // A guest's seek is casual, and goes when the guest leaves.
  EXPECT_TRUE(Has(SayLines(carol, "seek rated"), "a move, casual"));
  Leave(carol);
  EXPECT_EQ(SayLines(Join("frank"), "sought"), Text{"Seeks: 0"});
  const UserId gina = Join("gina");
  // A zero time, an increment of 601, a third number and two kinds at once are all refused. Only
  // the absence of "is out" is checked, so the wording of the refusals may change.
  for (const char* line : {"seek 0", "seek 5 601", "seek 1 2 3", "seek rated casual"})
    EXPECT_FALSE(Has(SayLines(gina, line), "is out")) << line;
}

// A name of digits that has challenged you is taken as that name, any other number as a seek.
TEST_F(ClubTest, AcceptTakesANameOfDigitsThatChallengedBeforeASeek) {
  StartClub();
  const UserId alice = Join("alice");
  const UserId digits = Join("1");
  Say(alice, "seek");
  Output(digits);
  Say(digits, "match alice 4");
  // Here "1" is both a user and the number of alice's own seek. Had it been read as the seek, she
  // would have been told it was her own and no game would start. Red being "1" and 4 minutes
  // giving 240 seconds show that the challenge was taken.
  const auto created = LineOf(SayLines(alice, "accept 1"), LineForm::kCreated);
  ASSERT_TRUE(created);
  EXPECT_STREQ(created->red, "1");
  EXPECT_EQ(created->red_time, 240);
}

// The rule is told by the server, and fits the client's pane.
TEST_F(ClubTest, HelpRatingSaysTheProvisionalRule) {
  StartClub();
  const UserId alice = Join("alice");
  const Text wide = SayLines(alice, "help rating");
  std::string joined;
  // Joined with spaces, so that a phrase broken across two lines is still found.
  for (const std::string& line : wide) joined += line + " ";
  for (const char* part : {"from 1500", "first 20 rated games", "K = 64", "K = 32", "with a P"})
    EXPECT_NE(joined.find(part), std::string::npos) << part;
  // The same text is asked for again in client mode, where each row has to fit the pane's width.
  Say(alice, "set client on");
  for (const std::string& row : SayLines(alice, "help rating"))
    EXPECT_LE(row.size(), kClientPaneWidth) << row;
  EXPECT_EQ(SayLines(alice, "help me"), Text{"Usage: help [rating]"});
}

// Plays three games in a row, the second and third each made by a rematch that swaps the colours
// of the one before. The second ends by resignation before any move, and still serves as the game
// to repeat.
TEST_F(ClubTest, ARematchReversesTheColoursOnTheSameTerms) {
  StartClub();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  EXPECT_EQ(SayLines(alice, "rematch"), Text{"You have played nobody here yet."});
  PlayEachOther(alice, bob, "7 4");
  Say(alice, "h2e2");
  Say(bob, "resign");
  Output(alice);
  // The terms come from the finished game: "7 4" is 7 minutes, so 420 seconds, and 4 seconds a
  // move. Alice had red, so now she is offered black.
  EXPECT_EQ(SayLines(alice, "rematch"),
            Text{"Challenge sent to bob (420 seconds and 4 seconds a move; you play black)."});
  EXPECT_TRUE(Has(Output(bob),
                  "alice asks you for a rematch (420 seconds and 4 seconds a move; "
                  "alice plays black)."));
  const auto created = LineOf(SayLines(bob, "accept alice"), LineForm::kCreated);
  ASSERT_TRUE(created);
  EXPECT_STREQ(created->red, "bob");
  EXPECT_STREQ(created->black, "alice");
  EXPECT_EQ(created->red_time, 420);
  EXPECT_EQ(created->increment, 4);
  // And back again.
  Say(bob, "resign");
  EXPECT_EQ(SayLines(bob, "rematch"),
            Text{"Challenge sent to alice (420 seconds and 4 seconds a move; you play black)."});
  const auto third = LineOf(SayLines(alice, "accept bob"), LineForm::kCreated);
  ASSERT_TRUE(third);
  EXPECT_STREQ(third->red, "alice");
}

TEST_F(ClubTest, AnAbortBeforeTheSecondMoveLeavesNoResultAndNoRatingChange) {
  StartClub();
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Register("bob", "bob-pw1");
  // Only the listing's first line is kept. Finding it unchanged after each abort shows that the
  // aborted game was not added.
  const std::string stored_before = SayLines(alice, "stored").front();
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  Say(bob, "h9g7");
  Output(alice);
  // With one move made by each side, bob's word alone ends the game; alice is not asked.
  const Text aborted = SayLines(bob, "abort");
  EXPECT_EQ(aborted, (Text{"bob aborts the game: no result, no rating change.",
                           "Game 1 alice - bob Broken off: no result."}));
  // The client reads it as the game's end.
  EXPECT_EQ(ReadServerLine(aborted[1].c_str()).form, LineForm::kResult);
  EXPECT_EQ(Output(alice), aborted);
  EXPECT_EQ(SayLines(alice, "stored").front(), stored_before);
  EXPECT_TRUE(Has(SayLines(alice, "who"), "  alice       1500P idle"));
  const Text finger = SayLines(alice, "finger");
  // The size is asserted first because the lines are indexed next. The first line is compared only
  // by its start, since a registration date follows.
  ASSERT_EQ(finger.size(), 3u);
  EXPECT_TRUE(finger[0].starts_with("alice: rating 1500P after 0 rated games, ")) << finger[0];
  EXPECT_EQ(finger[1], "Games: 0 won, 0 lost, 0 drawn");

  // From red's second move on, it takes both; a move in between withdraws the asking.
  PlayEachOther(alice, bob);
  // The second character is the rank a move starts from: of these three only black's "h9g7" starts
  // on rank 9, so it goes to bob and the others to alice.
  for (const char* move : {"h2e2", "h9g7", "h0g2"}) Say(move[1] == '9' ? bob : alice, move);
  Output(bob);
  EXPECT_EQ(SayLines(alice, "abort"), Text{"You ask to abort the game."});
  EXPECT_EQ(Output(bob), Text{"alice asks to abort the game; type \"abort\" to agree."});
  EXPECT_EQ(SayLines(alice, "abort"), Text{"You have asked already; bob has not answered."});
  // This move cancels alice's request. Were it still open, bob's "abort" would count as agreement
  // and end the game; instead it opens a request of his own, which alice then accepts.
  Say(bob, "i9h9");
  EXPECT_EQ(SayLines(bob, "abort"), Text{"You ask to abort the game."});
  EXPECT_TRUE(Has(SayLines(alice, "abort"), "alice agrees: the game is aborted"));
  EXPECT_TRUE(Has(Output(bob), "Broken off: no result."));
  EXPECT_EQ(SayLines(alice, "stored").front(), stored_before);
  EXPECT_EQ(SayLines(alice, "abort"), Text{"You are not playing a game."});
  // Now alice is in a game against the engine, where there is no other user to agree, so the
  // refusal is a different one from that for having no game.
  Say(alice, "play");
  EXPECT_EQ(SayLines(alice, "abort"), Text{"You can abort only in a game against another user."});
}

TEST_F(ClubTest, AnAgreedTakebackPutsThePositionAndTheClocksBack) {
  StartClub();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  PlayEachOther(alice, bob, "5 3");
  Say(carol, "observe 1");
  // Each move after a pause of its own, so that each position has clocks of its own.
  std::vector<ServerLine> moves;
  // The pauses are 7, 8 and 9 seconds. With an even number of moves made it is alice's turn, with
  // an odd number bob's.
  for (const char* move : {"h2e2", "h9g7", "h0g2"}) {
    now_ += 7'000 + 1'000 * static_cast<int64_t>(moves.size());
    const auto line = LineOf(SayLines(moves.size() % 2 ? bob : alice, move), LineForm::kMove);
    ASSERT_TRUE(line) << move;
    moves.push_back(*line);
  }
  Output(carol);
  Output(bob);
  // Four seconds pass before the request and six more before the answer, all on black's clock, so
  // clocks that were not put back would show in the comparison below.
  now_ += 4'000;
  EXPECT_EQ(SayLines(alice, "takeback"), Text{"You ask to take back a move."});
  EXPECT_EQ(Output(bob),
            Text{"alice asks to take back a move; type \"takeback\" to agree, or move to refuse."});
  now_ += 6'000;
  const Text undone = SayLines(bob, "takeback");
  // Alice asks straight after her own move, so a single move goes back and a single line reports
  // it. Its move number, 2, is the count of moves that remain.
  ASSERT_EQ(undone.size(), 1u);
  const ServerLine undo = ReadServerLine(undone[0].c_str());
  EXPECT_EQ(undo.form, LineForm::kMove);
  EXPECT_STREQ(undo.move, "undo");
  EXPECT_EQ(undo.move_number, 2);
  // As they stood when the second move was made, ten seconds of black's thinking undone.
  EXPECT_EQ(undo.red_time, moves[1].red_time);
  EXPECT_EQ(undo.black_time, moves[1].black_time);
  // An observer gets the very same line as the player who agreed.
  EXPECT_EQ(Output(carol), undone);
  // Red is to move again from there, with its clock running from now.
  now_ += 2'000;
  const auto again = LineOf(SayLines(alice, "b0c2"), LineForm::kMove);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->move_number, 3);
  // Red spends 2 seconds on the new move and gains the increment of 3, counted from the restored
  // clock, so it ends 1 second higher. Time left over from the undone move would break this sum.
  EXPECT_EQ(again->red_time, moves[1].red_time - 2 + 3);

  // Bob asks to take back his move and the reply; alice agrees, then asks herself and bob
  // refuses by moving.
  Output(bob);
  // The moves now stand at h2e2, h9g7, b0c2. Bob's last move lies beneath alice's reply, so both
  // have to go, which gives two undo lines and leaves bob to move after h2e2.
  EXPECT_EQ(SayLines(bob, "takeback"), Text{"You ask to take back a move."});
  Say(alice, "takeback");  // agreeing: her reply and his move go
  const Text two = Output(bob);
  EXPECT_EQ(std::count_if(two.begin(), two.end(),
                          [](const std::string& line) { return line.find(" undo ") != line.npos; }),
            2);
  EXPECT_EQ(SayLines(alice, "takeback"), Text{"You ask to take back a move."});
  Say(bob, "h9g7");
  // Bob's move has refused alice's request, so this is a new request and not an agreement. That is
  // why alice's output shows no undo.
  EXPECT_EQ(SayLines(bob, "takeback"), Text{"You ask to take back a move."});
  EXPECT_FALSE(Has(Output(alice), " undo "));
  // The engine's games keep "undo".
  Leave(carol);
  const UserId dave = Join("dave");
  Say(dave, "play");
  EXPECT_EQ(SayLines(dave, "takeback"),
            Text{"You can ask for a takeback only in a game against another user."});
}

// Alice and bob play, carol and dave observe, dave ignores carol, and erin is outside the game. A
// speaker also gets their own line back.
TEST_F(ClubTest, AKibitzReachesPlayersAndObserversAWhisperOnlyObservers) {
  StartClub();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  const UserId dave = Join("dave");
  const UserId erin = Join("erin");
  PlayEachOther(alice, bob);
  Say(carol, "observe 1");
  Say(dave, "observe 1");
  Say(dave, "ignore carol");
  // Joining, observing and starting the game have left lines waiting; clearing them lets each
  // later check demand the exact output, or none.
  for (UserId id : {alice, bob, carol, dave, erin}) Output(id);
  EXPECT_EQ(SayLines(carol, "kibitz nice opening"), Text{"carol kibitzes: nice opening"});
  EXPECT_EQ(Output(alice), Text{"carol kibitzes: nice opening"});
  EXPECT_EQ(Output(bob), Text{"carol kibitzes: nice opening"});
  EXPECT_EQ(Output(dave), Text{});  // ignores carol
  EXPECT_EQ(Output(erin), Text{});
  EXPECT_EQ(SayLines(dave, "whisper red is lost"), Text{"dave whispers: red is lost"});
  EXPECT_EQ(Output(carol), Text{"dave whispers: red is lost"});
  EXPECT_EQ(Output(alice), Text{});
  EXPECT_EQ(Output(bob), Text{});
  EXPECT_EQ(SayLines(alice, "kibitz thanks"), Text{"alice kibitzes: thanks"});
  EXPECT_EQ(Output(carol), Text{"alice kibitzes: thanks"});
  EXPECT_EQ(SayLines(erin, "kibitz hello"), Text{"You are not playing or observing a game."});
  EXPECT_EQ(SayLines(erin, "kibitz"), Text{"Usage: kibitz TEXT"});
  EXPECT_EQ(SayLines(erin, "allobservers 1"), Text{"Observers of game 1 (2): carol, dave"});
  // Without a number, erin, who is in no game, gets the same answer as alice, who is playing one.
  EXPECT_EQ(SayLines(erin, "allobservers"), SayLines(alice, "allobservers"));
  EXPECT_EQ(SayLines(erin, "allobservers 2"), Text{"There is no game 2 in progress."});
  // These lines mention games and numbers, so the test makes sure that the client takes them as
  // plain text and not as a game event.
  for (const std::string& line : SayLines(erin, "allobservers"))
    EXPECT_EQ(ReadServerLine(line.c_str()).form, LineForm::kText) << line;
}

TEST_F(ClubTest, FingerAndHistoryShowTheGameJustFinishedAfterARestart) {
  // Declared before either server starts, and kept to the end of the test, so both servers work on
  // the same records.
  const std::unique_ptr<Database> db = Database::InMemory();
  StartClub(db.get());
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Register("bob", "bob-pw1");
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  Say(bob, "h9g7");
  Say(bob, "resign");
  // Colours are swapped for the second game, so alice's history holds one game as red and one as
  // black.
  PlayEachOther(bob, alice);
  Say(bob, "h2e2");
  Say(alice, "draw");
  Say(bob, "draw");
  // Bob is gone by the time he is looked up, which gives the "Last seen" line; carol, still
  // connected, gets "Here now." instead.
  Leave(bob);
  StartClub(db.get());
  const UserId carol = Join("carol");
  // Equal ratings expect half a point, so the loss costs 64 x 0.5 = 32 and leaves 1468 against
  // 1532. In the draw bob is expected to score about 0.41, and 64 x 0.09 rounds to the 6 points
  // gained.
  const Text finger = SayLines(carol, "finger bob");
  ASSERT_EQ(finger.size(), 3u);
  // 1500 - 32 for the loss, then + 6 for the draw with 1532 (K = 64 each time).
  EXPECT_TRUE(finger[0].starts_with("bob: rating 1474P after 2 rated games, registered 20"))
      << finger[0];
  EXPECT_EQ(finger[1], "Games: 0 won, 1 lost, 1 drawn");
  // The time depends on when the test runs, so only its shape is checked.
  EXPECT_TRUE(
      std::regex_match(finger[2], std::regex(R"(Last seen \d{4}-\d\d-\d\d \d\d:\d\d UTC\.)")))
      << finger[2];
  EXPECT_EQ(SayLines(carol, "finger nobody"),
            Text{"There is no user named nobody here or registered."});
  EXPECT_EQ(SayLines(carol, "finger carol"),
            (Text{"carol: a guest, rating 1500", "Games: 0 won, 0 lost, 0 drawn", "Here now."}));
  const Text history = SayLines(carol, "history alice");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], "Last games of alice, each by the number \"look\" takes: 2");
  // The groups are, in order, the number for "look", alice's colour, her result and the qsrv game
  // number. The later checks use the first and last to find the same game in other listings.
  const std::regex entry(R"(  (\d+): (red|black) against bob, (won|lost|drawn), \d{4}-\d\d-\d\d, )"
                         R"(qsrv game (\d+))");
  // The matches point into the strings of the history, so those must outlive them. The newest game
  // comes first: the draw as black, then the win as red.
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(history[1], first, entry)) << history[1];
  ASSERT_TRUE(std::regex_match(history[2], second, entry)) << history[2];
  EXPECT_EQ(first[2], "black");
  EXPECT_EQ(first[3], "drawn");
  EXPECT_EQ(second[2], "red");
  EXPECT_EQ(second[3], "won");
  // The numbers are those "stored" lists and "look" shows.
  const Text stored = SayLines(carol, "stored 3");
  EXPECT_TRUE(Has(stored, "  " + std::string(first[1]) + ": bob - alice, 1 move, qsrv game " +
                              std::string(first[4]) + ", Both agree to a draw."));
  EXPECT_EQ(SayLines(carol, "look " + std::string(second[1]))[0], "look: Game: alice.bob.");
  EXPECT_EQ(SayLines(carol, "history nobody"), Text{"nobody has no finished games here."});
  EXPECT_EQ(SayLines(carol, "history a b"), Text{"Usage: history [NAME]"});
}

TEST_F(ClubTest, AnIgnoredUsersTellsAndChallengesDoNotArriveAndTheIgnoreIsKept) {
  const std::unique_ptr<Database> db = Database::InMemory();
  StartClub(db.get());
  const UserId alice = Register("alice", "alice-pw");
  const UserId bob = Join("bob");
  // The name is typed as "Bob" but applies to bob, so case does not matter. The answer repeats it
  // as typed, while the list after the restart shows "bob".
  EXPECT_EQ(SayLines(alice, "ignore Bob"),
            Text{"You ignore Bob: their tells, challenges and kibitzes do not reach you."});
  EXPECT_EQ(SayLines(bob, "tell alice hello"), Text{"alice is not taking tells from you."});
  EXPECT_EQ(SayLines(bob, "match alice"), Text{"alice is not taking challenges from you."});
  Say(alice, "seek");
  Output(bob);
  // Ignoring somebody does not stop them from trying to take a seek; they are refused on
  // accepting. Alice's empty output then shows that neither the tell, the challenge nor this
  // attempt reached her.
  EXPECT_EQ(SayLines(bob, "accept 1"), Text{"alice is not taking games from you."});
  EXPECT_EQ(Output(alice), Text{});
  EXPECT_EQ(SayLines(alice, "ignore alice"), Text{"You cannot ignore yourself."});
  // Kept for the registered name, across logins and servers.
  Leave(alice);
  StartClub(db.get());
  const UserId back = LogIn("alice", "alice-pw");
  // Bob is a guest who joins afresh on the new server, so the stored ignore works by name and not
  // by connection.
  const UserId bob_again = Join("bob");
  EXPECT_EQ(SayLines(back, "ignore"), Text{"You ignore: bob"});
  EXPECT_EQ(SayLines(bob_again, "tell alice hello"), Text{"alice is not taking tells from you."});
  EXPECT_EQ(SayLines(back, "unignore bob"), Text{"You no longer ignore bob."});
  EXPECT_EQ(SayLines(bob_again, "tell alice hello"), Text{"Told alice."});
  EXPECT_EQ(Output(back), Text{"bob tells you: hello"});
}

TEST_F(ClubTest, OnlyAdministratorsKeepOrderAndABanOutlivesTheServer) {
  const std::unique_ptr<Database> db = Database::InMemory();
  StartClub(db.get());
  const UserId bob = Register("bob", "bob-pw1");
  const UserId carol = Join("carol");
  // The name in --admin counts only once it is registered.
  const UserId root = Join("root");
  // Root is still a guest here and is refused just as carol is.
  for (const UserId id : {carol, root}) {
    EXPECT_EQ(SayLines(id, "kick bob"), Text{"Only administrators can kick."});
    EXPECT_EQ(SayLines(id, "ban bob"), Text{"Only administrators can ban."});
    EXPECT_EQ(SayLines(id, "announce hi"), Text{"Only administrators can announce."});
  }
  // Setting a password registers the guest's name. The test then leaves and logs in again, typing
  // "ROOT", and the announcement still names root.
  Say(root, "password root-pw");
  Leave(root);
  const UserId admin = LogIn("ROOT", "root-pw");
  EXPECT_EQ(SayLines(admin, "announce the club closes at ten"),
            Text{"Announcement from root: the club closes at ten"});
  for (const UserId id : {bob, carol})
    EXPECT_EQ(Output(id), Text{"Announcement from root: the club closes at ten"});
  EXPECT_EQ(SayLines(admin, "mute carol"), Text{"carol is muted."});
  EXPECT_EQ(Output(carol),
            Text{"An administrator has muted you: no tells, kibitzes, whispers or shouts."});
  // Carol is in no game, yet "kibitz" answers that she is muted and not that she has no game, so
  // the mute is checked first.
  for (const char* line : {"tell bob hi", "shout hi", "kibitz hi"})
    EXPECT_TRUE(SayLines(carol, line)[0].starts_with("You are muted")) << line;
  Say(admin, "unmute carol");
  EXPECT_EQ(Output(carol), Text{"You may speak again."});
  EXPECT_EQ(SayLines(carol, "shout hi"), Text{"carol shouts: hi"});
  EXPECT_EQ(Output(admin), Text{"carol shouts: hi"});
  EXPECT_EQ(SayLines(admin, "ban carol"),
            Text{"carol is not a registered name; only those can be banned."});
  EXPECT_EQ(SayLines(admin, "kick root"), Text{"Not yourself."});
  EXPECT_EQ(SayLines(admin, "kick carol"), Text{"carol is disconnected."});
  // A kick marks the connection as closing. After bob's ban the test calls Disconnect itself to
  // finish the job.
  EXPECT_TRUE(server_->Closing(carol));
  EXPECT_EQ(SayLines(admin, "ban bob"), Text{"bob is banned: the name cannot log in."});
  EXPECT_TRUE(server_->Closing(bob));
  server_->Disconnect(bob);
  StartClub(db.get());
  // Connects by hand because the refusal comes in answer to the name, before any password is asked
  // for. The greeting is cleared first so that the refusal stands alone.
  const UserId refused = server_->Connect(std::nullopt);
  server_->TakeOutput(refused);
  EXPECT_EQ(Lines(Say(refused, "bob")), Text{"bob is banned from this server."});
  const UserId admin_again = LogIn("root", "root-pw");
  // Lifting the ban works by name while bob is not connected, and his old password then lets him
  // in, so the ban did not remove the registration.
  EXPECT_EQ(SayLines(admin_again, "unban bob"), Text{"bob is no longer banned."});
  LogIn("bob", "bob-pw1");
  EXPECT_TRUE(login_answer_.find("Welcome to qsrv, bob.") != std::string::npos) << login_answer_;
}

}  // namespace
}  // namespace qsrv
