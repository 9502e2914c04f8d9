// The server's commands and games, driven through its byte interface with a clock the tests
// move by hand (engine searches still take real, short time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <thread>

#include "base/text.h"
#include "core/server_line.h"
#include "server/commands.h"
#include "server/rules/pgn.h"
#include "server/server.h"
#include "server/text.h"
#include "tests/server/server_fixture.h"

namespace qsrv {
namespace {

TEST_F(ServerTest, LoginAsksUntilAFreeValidName) {
  Start();
  Join("alice");
  const UserId id = server_->Connect();
  EXPECT_EQ(server_->TakeOutput(id), "login: ");
  for (const char* bad : {"", "bad name", "much_too_long", "Game", "engine2", "ALICE", "a.b"}) {
    const std::string out = Say(id, bad);
    EXPECT_TRUE(out.ends_with("\r\nlogin: ")) << bad << ": " << out;
    EXPECT_EQ(Lines(out).size(), 1u) << bad << ": " << out;
  }
  const std::string out = Say(id, "bob_2");
  EXPECT_EQ(out.substr(0, 2), "\r\n");
  EXPECT_NE(out.find("Welcome to qsrv, bob_2.\r\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("\r\nQSRV% ")) << out;
  // A name given on the command line that cannot be taken is asked for again.
  const UserId named = server_->Connect("bad name");
  EXPECT_EQ(server_->TakeOutput(named),
            "A name is 1 to 10 letters, digits or underscores.\r\nlogin: ");
  EXPECT_NE(Say(named, "carol").find("Welcome to qsrv, carol."), std::string::npos);
}

TEST_F(ServerTest, PromptFollowsEveryCommandInBothModes) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  // Verbose: the prompt has no line end, and whatever comes next starts a new line.
  EXPECT_EQ(Say(alice, ""), "\r\nQSRV% ");
  EXPECT_EQ(Say(bob, "tell alice hi there"), "\r\nTold alice.\r\nQSRV% ");
  EXPECT_EQ(server_->TakeOutput(alice), "\r\nbob tells you: hi there\r\nQSRV% ");
  // Client mode: the prompt is a line of its own.
  EXPECT_EQ(Say(alice, "set client on"), "\r\nQSRV% \r\n");
  EXPECT_EQ(Say(alice, "who"),
            "Users here: 2\r\n  alice       1500  idle\r\n  bob         1500  idle\r\nQSRV% \r\n");
  EXPECT_EQ(Say(alice, "set verbose on"), "QSRV% ");
  EXPECT_EQ(Say(alice, "set verbose off"), "");
}

TEST_F(ServerTest, OrdinaryTextIsNeverReadAsAGameLine) {
  Start(ServerOptions{});
  const UserId alice = Join("alice");
  const UserId bob = Join("Game_1");
  Say(alice, "set client on");
  std::string out;
  for (const char* command :
       {"help",       "who",       "games",          "stored",       "look",        "look 999",
        "ob",         "ob 77",     "undo",           "resign",       "draw",        "H2-E2",
        "accept bob", "decline x", "match",          "match nobody", "match alice", "play purple",
        "set",        "tell",      "tell nobody hi", "(1) H2-E2",    "Game 1 a - b"})
    out += Say(alice, command);
  Say(bob, "tell alice Game 12 a - b created. 0 - 1 1 1 1 1");
  Say(bob, "match alice 0.5 3");
  // Text long enough that a client cutting lines at its 179 characters would start a fresh
  // line inside it, where it spells game lines.
  for (const char* fake : {"Game 1 alice - bob 1 H2-E2 1 1",
                           "observe: Game 1 a - b added to observation list. 0 - 1 1 1 1 1"}) {
    for (const size_t at : {160u, 161u, 162u}) {
      for (const char* blanks : {"", " ", "  "}) {
        // "Game_1 tells you: " is 18 characters.
        Say(bob, "tell alice " + std::string(at, 'x') + blanks + fake);
        out += Say(alice, std::string(at, 'x') + blanks + fake);
      }
    }
  }
  out += server_->TakeOutput(alice);
  for (const std::string& line : Lines(out))
    EXPECT_EQ(ReadServerLine(line.c_str()).form, LineForm::kText) << line;
}

// The help is read on an 80-column screen, where a line of 80 characters wraps.
TEST_F(ServerTest, HelpListsEveryCommandWithinTheScreen) {
  Start();
  const UserId alice = Join("alice");
  const auto lines = SayLines(alice, "help");
  EXPECT_EQ(lines, HelpLines());
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  for (const Command& command : Commands()) {
    const auto listed = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("  " + std::string(command.usage) + " ") ||
             line.starts_with("  " + std::string(command.usage) + ",");
    });
    EXPECT_EQ(listed, 1) << command.name;
  }
}

// Every name and other name in the table, in any case, reaches its command.
TEST_F(ServerTest, EveryCommandNameIsUnderstood) {
  Start();
  const UserId alice = Join("alice");
  for (const Command& command : Commands()) {
    if (command.name == "quit") continue;
    std::vector<std::string> names = {std::string(command.name)};
    for (std::string_view alias : command.aliases) names.emplace_back(alias);
    for (std::string name : names) {
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      const std::string out = Say(alice, name);
      EXPECT_EQ(out.find("Unknown command"), std::string::npos) << name << ": " << out;
      Say(alice, "resign");
    }
  }
  EXPECT_EQ(SayLines(alice, "QUIT"), Text{"Goodbye, alice."});
  EXPECT_EQ(SayLines(Join("bob"), "quitt"),
            Text{"Unknown command: quitt. Type \"help\" for the commands."});
}

TEST_F(ServerTest, UsageMessagesComeFromTheTable) {
  Start();
  const UserId alice = Join("alice");
  Join("bob");
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"play purple", "Usage: play [red|black] [LEVEL], LEVEL 1 to 5."},
      {"play 0", "Usage: play [red|black] [LEVEL], LEVEL 1 to 5."},
      {"match", "Usage: match NAME [MINUTES [INCREMENT]]"},
      {"match bob 1 2 3", "Usage: match NAME [MINUTES [INCREMENT]]"},
      {"look", "Usage: look N, with N a stored game from 1 to 41 (see \"stored\")."},
      {"look 42", "Usage: look N, with N a stored game from 1 to 41 (see \"stored\")."},
      {"stored 0", "Usage: stored [PAGE], with PAGE from 1 to 3."},
      {"stored 4", "Usage: stored [PAGE], with PAGE from 1 to 3."},
      {"stored 1 2", "Usage: stored [PAGE], with PAGE from 1 to 3."},
      {"ob", "Usage: observe N, with N a game in progress (see \"games\")."},
      {"observe x", "Usage: observe N, with N a game in progress (see \"games\")."},
      {"set", "Usage: set client|verbose|seeks on|off"},
      {"set client maybe", "Usage: set client|verbose|seeks on|off"},
      {"set seeks maybe", "Usage: set client|verbose|seeks on|off"},
      {"tell", "Usage: tell NAME TEXT"},
      {"tell bob   ", "Usage: tell NAME TEXT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SayLines(alice, c.line), Text{c.answer}) << c.line;
    const std::string word = base::Words(c.line)[0];
    const auto command = std::find_if(Commands().begin(), Commands().end(), [&](const Command& k) {
      return k.name == word || std::ranges::count(k.aliases, word);
    });
    ASSERT_NE(command, Commands().end()) << word;
    EXPECT_TRUE(std::string(c.answer).starts_with(UsageLine(*command))) << c.line;
  }
}

// Commands of a game need one; those that start a game need the user to have none.
TEST_F(ServerTest, GuardsForPlayingAndNotPlaying) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  for (const char* line : {"undo", "resign", "draw", "h2e2"})
    EXPECT_EQ(SayLines(alice, line), Text{"You are not playing a game."}) << line;
  PlayEachOther(alice, bob);
  // Challenges to players are taken, and cannot be accepted until their game is over.
  Say(carol, "match alice");
  Say(carol, "match bob");
  server_->TakeOutput(alice);
  server_->TakeOutput(bob);
  for (const char* line : {"play", "play black 3", "match carol", "accept carol"})
    EXPECT_EQ(SayLines(alice, line), Text{"You are already playing game 1."}) << line;
  EXPECT_EQ(SayLines(bob, "accept carol"), Text{"You are already playing game 1."});
  server_->TakeOutput(carol);
  Say(alice, "match carol");
  EXPECT_EQ(SayLines(carol, "accept alice"), Text{"There is no challenge from alice."});
}

TEST_F(ServerTest, TwoUsersPlayWithAnObserver) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  EXPECT_EQ(SayLines(alice, "match bob 1 2"), Text{"Challenge sent to bob (60 seconds and 2 "
                                                   "seconds a move)."});
  EXPECT_NE(server_->TakeOutput(bob).find("alice challenges you"), std::string::npos);
  const std::string created = "Game 1 alice - bob created. 0 - 60 60 2 1500 1500";
  EXPECT_EQ(SayLines(bob, "accept alice"), Text{created});
  EXPECT_EQ(Lines(server_->TakeOutput(alice)), Text{created});
  EXPECT_EQ(SayLines(carol, "observe 1"),
            Text{"observe: Game 1 alice - bob added to observation list. 0 - 60 60 2 1500 1500"});

  now_ += 3'000;
  const std::string first = "Game 1 alice - bob 1 H2-E2 59 60";
  EXPECT_EQ(SayLines(alice, "h2e2"), Text{first});
  EXPECT_EQ(Lines(server_->TakeOutput(bob)), Text{first});
  EXPECT_EQ(Lines(server_->TakeOutput(carol)), Text{first});
  EXPECT_EQ(SayLines(alice, "b2e2"), Text{"It is not your turn."});
  EXPECT_EQ(SayLines(bob, "H9-H7"), Text{"Illegal move: H9-H7."});
  EXPECT_EQ(SayLines(carol, "h9g7"), Text{"You are not playing a game."});
  EXPECT_EQ(server_->TakeOutput(alice), "");
  now_ += 10'000;
  EXPECT_EQ(SayLines(bob, "H9xG7"), Text{"Game 1 alice - bob 2 H9-G7 59 52"});
  EXPECT_EQ(Lines(server_->TakeOutput(carol)), Text{"Game 1 alice - bob 2 H9-G7 59 52"});

  // Observing is a toggle; coming back replays the moves made.
  EXPECT_EQ(SayLines(carol, "ob 1"),
            Text{"observe: Game 1 alice - bob removed from observation list."});
  EXPECT_EQ(
      SayLines(carol, "ob 1"),
      (Text{"observe: Game 1 alice - bob added to observation list. 2 H9-G7 59 52 2 1500 1500",
            "(1) H2-E2", "(2) H9-G7"}));
  server_->TakeOutput(alice);
  server_->TakeOutput(bob);

  const std::vector<std::string> result = {"Game 1 alice - bob Black wins: red resigns.",
                                           "Game saved"};
  EXPECT_EQ(SayLines(alice, "resign"), result);
  EXPECT_EQ(Lines(server_->TakeOutput(bob)), result);
  EXPECT_EQ(Lines(server_->TakeOutput(carol)), result);
  EXPECT_NE(Say(carol, "who").find("carol       1500  idle"), std::string::npos);

  const auto stored = SayLines(carol, "stored 3");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), "  42: alice - bob, 2 moves, qsrv game 1, Black wins: red resigns.");
  EXPECT_EQ(SayLines(carol, "look 42"), (Text{"look: Game: alice.bob.", "(1) H2-E2", "(2) H9-G7"}));
}

TEST_F(ServerTest, DrawsByAgreement) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayEachOther(alice, bob);
  EXPECT_EQ(SayLines(alice, "draw"), Text{"You offer a draw."});
  EXPECT_NE(server_->TakeOutput(bob).find("alice offers a draw"), std::string::npos);
  // The offer lapses with the next move.
  Say(alice, "h2e2");
  server_->TakeOutput(bob);
  EXPECT_EQ(SayLines(bob, "draw"), Text{"You offer a draw."});
  EXPECT_NE(server_->TakeOutput(alice).find("bob offers a draw"), std::string::npos);
  EXPECT_EQ(SayLines(alice, "draw"),
            (Text{"Game 1 alice - bob Both agree to a draw.", "Game saved"}));
}

TEST_F(ServerTest, FlagFallsWithinASecond) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayEachOther(alice, bob, "0.5 0");
  now_ += 29'000;
  server_->Tick();
  EXPECT_EQ(server_->TakeOutput(bob), "");
  EXPECT_LE(server_->MsUntilNextEvent(), 1'001);
  now_ += 1'000;
  server_->Tick();
  // A game without moves is not kept.
  EXPECT_EQ(Lines(server_->TakeOutput(bob)), Text{"Game 1 alice - bob Black wins on time."});
}

TEST_F(ServerTest, ClocksStayWithinWhatTheClientReads) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  EXPECT_EQ(SayLines(alice, "match bob 600"), Text{"Minutes are a number above 0 and up to 540."});
  PlayEachOther(alice, bob, "540 600");
  // The increment stops where the client's count of seconds ends.
  EXPECT_EQ(SayLines(alice, "h2e2"), Text{"Game 1 alice - bob 1 H2-E2 32767 32400"});
}

TEST_F(ServerTest, UndoAgainstTheEngine) {
  Start();
  const UserId alice = Join("alice");
  EXPECT_EQ(SayLines(alice, "play 1"),
            Text{"Game 1 alice - Engine1 created. 0 - 1800 1800 10 1500 1200"});
  EXPECT_EQ(SayLines(alice, "h2e2"), Text{"Game 1 alice - Engine1 1 H2-E2 1810 1800"});
  WaitFor(alice, "Game 1 alice - Engine1 2 ");
  // Each takeback is a line of its own: the engine's reply, then the user's move.
  EXPECT_EQ(SayLines(alice, "undo"), (Text{"Game 1 alice - Engine1 1 undo 1810 1810",
                                           "Game 1 alice - Engine1 0 undo 1810 1810"}));
  EXPECT_EQ(SayLines(alice, "undo"), Text{"There is no move of yours to take back."});
  // While the engine thinks, undo takes back the user's move and the search is dropped.
  EXPECT_EQ(SayLines(alice, "c3c4"), Text{"Game 1 alice - Engine1 1 C3-C4 1820 1810"});
  EXPECT_EQ(SayLines(alice, "undo"), Text{"Game 1 alice - Engine1 0 undo 1820 1810"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server_->Tick();
  EXPECT_EQ(server_->TakeOutput(alice), "");
  EXPECT_EQ(SayLines(alice, "h2e2"), Text{"Game 1 alice - Engine1 1 H2-E2 1830 1810"});
  WaitFor(alice, "Game 1 alice - Engine1 2 ");
  // At the start the engine judges the game even and takes a draw.
  EXPECT_EQ(SayLines(alice, "draw"),
            (Text{"Game 1 alice - Engine1 Both agree to a draw.", "Game saved"}));
}

// The client shows a result just after a game number of three digits; numbers of games
// that have ended are given again, those in progress never.
TEST_F(ServerTest, GameNumbersStayWithinThreeDigits) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  Say(bob, "play");
  for (int i = 0; i < 1000; ++i) {
    const auto lines = SayLines(alice, "play");
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(ReadServerLine(lines[0].c_str()).game, 2 + i % 998) << lines[0];
    Say(alice, "resign");
  }
  // With every number taken a game is refused, and the server goes on.
  ServerOptions many = NoExhibitions();
  many.max_users = 1000;
  Start(many);
  for (int i = 0; i < 999; ++i) Say(Join("u" + std::to_string(i)), "play");
  const UserId last = Join("last");
  EXPECT_EQ(SayLines(last, "play"), Text{"Every game number is in use; try again later."});
  EXPECT_EQ(SayLines(last, "games")[0], "Games in progress: 999");
}

TEST_F(ServerTest, EngineMovesFirstForBlack) {
  Start();
  const UserId alice = Join("alice");
  EXPECT_EQ(SayLines(alice, "play black 1"),
            Text{"Game 1 Engine1 - alice created. 0 - 1800 1800 10 1200 1500"});
  EXPECT_EQ(SayLines(alice, "h2e2"), Text{"It is not your turn."});
  const auto lines = Lines(WaitFor(alice, "Game 1 Engine1 - alice 1 "));
  EXPECT_EQ(ReadServerLine(lines.back().c_str()).form, LineForm::kMove);
  EXPECT_EQ(SayLines(alice, "undo"), Text{"There is no move of yours to take back."});
  EXPECT_EQ(SayLines(alice, "play"), Text{"You are already playing game 1."});
}

TEST_F(ServerTest, BadInputIsAnsweredAndChangesNothing) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayEachOther(alice, bob);
  const std::string before = Say(bob, "games");
  for (const std::string& bad :
       {std::string(300, 'h') + "2e2",
        std::string("h2\x01"
                    "e2"),
        std::string("\xff\xfb\x01h2e2"), std::string("h2e2\0", 5), std::string("frobnicate now")}) {
    const auto lines = SayLines(alice, bad);
    EXPECT_EQ(lines.size(), 1u) << bad;
    EXPECT_EQ(server_->TakeOutput(bob), "") << bad;
  }
  EXPECT_EQ(Say(bob, "games"), before);
  EXPECT_EQ(SayLines(alice, "h2e2"), Text{"Game 1 alice - bob 1 H2-E2 1810 1800"});
}

// The client shows the PC character set: UTF-8 typed on a terminal would reach others as other
// characters, so it is refused with what and why. A byte above 127 that is not UTF-8 is a PC
// character, as the client sends it, and goes through.
TEST_F(ServerTest, Utf8IsRefusedWithItsReasonPcCharactersPass) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const struct {
    const char* line;
    const char* character;
  } kUtf8[] = {{"tell bob h\xC3\xA9llo", "\xC3\xA9"},
               {"tell bob \xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD"},
               {"tell bob ok \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}};
  for (const auto& [line, character] : kUtf8) {
    EXPECT_EQ(SayLines(alice, line),
              Text{std::string("That line was not read: \"") + character +
                   "\" is UTF-8, and the client shows the PC character set, where it would be "
                   "other characters."})
        << line;
    EXPECT_EQ(server_->TakeOutput(bob), "") << line;
  }
  EXPECT_EQ(SayLines(alice, "tell bob caf\x82 \xC3"), Text{"Told bob."});
  EXPECT_EQ(Lines(server_->TakeOutput(bob)), Text{"alice tells you: caf\x82 \xC3"});
}

// In client mode the help and the listings come in rows the client's server pane holds, broken
// at blanks, each further row of an entry indented past the entry's start; the words are those
// of the lines for the 80-column screen, which stay as they were.
TEST_F(ServerTest, ClientModeFitsHelpAndListingsToThePane) {
  ServerOptions options;
  options.exhibitions = 1;
  Start(options);
  const UserId alice = Join("alice");
  const UserId bob = Join("bob_longer");
  Say(bob, "ob 1");
  Say(alice, "set client on");
  const auto words = [](const Text& lines) {
    Text all;
    for (const std::string& line : lines)
      for (std::string& word : base::Words(line)) all.push_back(std::move(word));
    return all;
  };
  for (const char* command : {"help", "who", "games", "stored", "stored 3"}) {
    const Text rows = SayLines(alice, command);
    const Text lines = SayLines(bob, command);
    EXPECT_EQ(words(rows), words(lines)) << command;
    const bool wide = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.size() > kClientPaneWidth;
    });
    EXPECT_EQ(rows == lines, !wide) << command;
    for (const std::string& row : rows) {
      EXPECT_LE(row.size(), kClientPaneWidth) << row;
      EXPECT_EQ(ReadServerLine(row.c_str()).form, LineForm::kText) << row;
    }
  }
  // Rows end after a comma where that leaves them half full.
  EXPECT_EQ(SayLines(alice, "games"),
            (Text{"Games in progress: 1", "  1: LIU_DianZhong - LIU_DaHua, 0 moves,",
                  "     1 observer (exhibition)"}));
  EXPECT_EQ(
      SayLines(alice, "stored 3"),
      (Text{"Stored games: 41, page 3 of 3 (master", "    games of LIU DaHua from wxf.ca,",
            "    by way of wukong-xiangqi, MIT licence;", "    then games played here)",
            "  41: LIU DaHua - XIE Jing, 66 moves,", "      2014 China Xiangqi League 2014"}));
  // A command's rows: its usage and explanation, and further rows of the explanation.
  const Text help = SayLines(alice, "help");
  ASSERT_GE(help.size(), 3u);
  EXPECT_EQ(help[1], "  H2-E2  a move in your game (h2e2 and");
  EXPECT_EQ(help[2], "    H2xE2 as well)");
  // The explanation on a row of its own, where that takes no more rows.
  const auto decline = std::find(help.begin(), help.end(), "  decline NAME");
  ASSERT_NE(decline, help.end());
  EXPECT_EQ(decline[1], "    turn down the challenge of NAME");
  for (const Command& command : Commands()) {
    const auto row = std::find_if(help.begin(), help.end(), [&](const std::string& line) {
      return line.starts_with("  " + std::string(command.usage));
    });
    ASSERT_NE(row, help.end()) << command.name;
    for (auto further = row + 1; further != help.end() && further->starts_with("    "); ++further)
      EXPECT_EQ(further->find_first_not_of(' '), 4u) << *further;
  }
}

TEST_F(ServerTest, ClientModeSendsTheGameAgain) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  const UserId carol = Join("carol");
  PlayEachOther(alice, bob, "10 5");
  Say(alice, "h2e2");
  Say(bob, "h9g7");
  Say(carol, "ob 1");
  server_->TakeOutput(alice);
  const std::string out = Say(alice, "set client on");
  EXPECT_EQ(out,
            "\r\nGame 1 alice - bob created. 2 H9-G7 605 605 5 1500 1500\r\n(1) H2-E2\r\n"
            "(2) H9-G7\r\nQSRV% \r\n");
  EXPECT_EQ(SayLines(carol, "set client on"),
            (Text{"observe: Game 1 alice - bob added to observation list. 2 H9-G7 605 605 5 1500 "
                  "1500",
                  "(1) H2-E2", "(2) H9-G7"}));
  // A player's observation ends when a game of its own starts.
  const UserId dave = Join("dave");
  Say(carol, "match dave");
  server_->TakeOutput(dave);
  const auto lines = SayLines(dave, "accept carol");
  EXPECT_EQ(lines, Text{"Game 2 carol - dave created. 0 - 1800 1800 10 1500 1500"});
  EXPECT_EQ(Lines(server_->TakeOutput(carol)),
            (Text{"observe: Game 1 alice - bob removed from observation list.",
                  "Game 2 carol - dave created. 0 - 1800 1800 10 1500 1500"}));
  EXPECT_EQ(SayLines(carol, "ob 1"),
            Text{"You are playing game 2; you can observe when it is over."});
}

TEST_F(ServerTest, ExhibitionsRunOnTheirOwn) {
  ServerOptions options;
  options.exhibitions = 2;
  options.exhibition_move_ms = 3'000;
  Start(options);
  const UserId carol = Join("carol");
  const auto games = SayLines(carol, "games");
  ASSERT_EQ(games.size(), 3u);
  EXPECT_EQ(games[1], "  1: LIU_DianZhong - LIU_DaHua, 0 moves, 0 observers (exhibition)");
  Say(carol, "ob 1");
  now_ += 3'000;
  server_->Tick();
  EXPECT_EQ(Lines(server_->TakeOutput(carol)),
            Text{"Game 1 LIU_DianZhong - LIU_DaHua 1 H2-E2 1807 1800"});
  // Switching to the other exhibition gives the first one up.
  const auto lines = SayLines(carol, "ob 2");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "observe: Game 1 LIU_DianZhong - LIU_DaHua removed from observation list.");
  EXPECT_EQ(ReadServerLine(lines[1].c_str()).form, LineForm::kAdded);
  EXPECT_STREQ(ReadServerLine(lines[2].c_str()).move, ReadServerLine(lines[1].c_str()).move);
}

// Names from a games file may hold blanks, tabs, dots and any length; in game lines each is
// one word the client's field holds, and "list." in a name must not be taken for the end of
// "observation list.".
TEST_F(ServerTest, StoredNamesAreReadWholeInGameLines) {
  ServerOptions options;
  options.exhibitions = 1;
  Start(options, ReadPgn("[Red \"Ka list. Tab\tand a very long name\"]\n[Black \"B\x01\"]\n\n"
                         "1. h2e2 h9g7\n")
                     .games);
  const UserId carol = Join("carol");
  const auto lines = SayLines(carol, "ob 1");
  ASSERT_EQ(lines.size(), 1u);
  const ServerLine r = ReadServerLine(lines[0].c_str());
  EXPECT_EQ(r.form, LineForm::kAdded);
  EXPECT_STREQ(r.red, "Ka_list__Tab_and_a_");
  EXPECT_STREQ(r.black, "B_");
  EXPECT_EQ(r.red_time, 1800);
  const auto look = SayLines(carol, "look 1");
  ASSERT_EQ(look.size(), 3u);
  // The whole names are sent; the player line shows as much as its field holds.
  EXPECT_EQ(look[0], "look: Game: Ka list  Tab and a very long name.B .");
  EXPECT_STREQ(ReadServerLine(look[0].c_str()).red, "Ka list  Tab and a ");
  EXPECT_STREQ(ReadServerLine(look[0].c_str()).black, "B ");
}

// Only games with moves are kept, every one, listed after the collected ones with the newest
// first, a page at a time with the way to the next.
TEST_F(ServerTest, StoredGamesKeepThoseWithMovesNewestFirstInPages) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayEachOther(alice, bob);
  EXPECT_EQ(SayLines(alice, "resign"), Text{"Game 1 alice - bob Black wins: red resigns."});
  EXPECT_EQ(SayLines(alice, "stored 3"),
            (Text{"Stored games: 41, page 3 of 3 (master games of "
                  "LIU DaHua from wxf.ca, by way of wukong-xiangqi, "
                  "MIT licence; then games played here)",
                  "  41: LIU DaHua - XIE Jing, 66 moves, 2014 China Xiangqi League 2014"}));
  constexpr int kPlayed = 205;
  for (int i = 0; i < kPlayed; ++i) {
    PlayEachOther(alice, bob);
    Say(alice, "h2e2");
    Say(alice, i % 2 ? "draw" : "resign");
    Say(bob, "draw");
    server_->TakeOutput(bob);
  }
  // Every page but the last says how to ask for the next; together they list each game once.
  std::vector<std::string> listed;
  for (int page = 1; page <= 13; ++page) {
    auto lines = SayLines(alice, "stored " + std::to_string(page));
    ASSERT_GE(lines.size(), 2u) << page;
    EXPECT_TRUE(
        lines.front().starts_with("Stored games: 246, page " + std::to_string(page) + " of 13 ("))
        << lines.front();
    if (page < 13) {
      EXPECT_EQ(lines.back(),
                "Type \"stored " + std::to_string(page + 1) + "\" for the next page.");
      lines.pop_back();
    }
    EXPECT_LE(lines.size() - 1, 20u) << page;
    listed.insert(listed.end(), lines.begin() + 1, lines.end());
  }
  ASSERT_EQ(listed.size(), 246u);
  for (size_t i = 0; i < listed.size(); ++i)
    EXPECT_TRUE(listed[i].starts_with("  " + std::to_string(i + 1) + ": ")) << listed[i];
  EXPECT_EQ(SayLines(alice, "stored"), SayLines(alice, "stored 1"));
  // The newest played comes first after the collection, the oldest last. Game numbers start
  // from 2, the moveless game 1 having been dropped.
  EXPECT_EQ(listed[41], "  42: alice - bob, 1 move, qsrv game 206, Black wins: red resigns.");
  EXPECT_EQ(listed[42], "  43: alice - bob, 1 move, qsrv game 205, Both agree to a draw.");
  EXPECT_EQ(listed.back(), "  246: alice - bob, 1 move, qsrv game 2, Black wins: red resigns.");
  EXPECT_EQ(SayLines(alice, "look 246"), (Text{"look: Game: alice.bob.", "(1) H2-E2"}));
  EXPECT_EQ(SayLines(alice, "look 41").size(), 67u);
}

TEST_F(ServerTest, QuittingForfeitsAndQuitCloses) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  PlayEachOther(alice, bob);
  Say(alice, "h2e2");
  EXPECT_EQ(SayLines(alice, "quit"),
            (Text{"Game 1 alice - bob Black wins by forfeit.", "Game saved", "Goodbye, alice."}));
  server_->Disconnect(alice);
  EXPECT_EQ(Lines(server_->TakeOutput(bob)),
            (Text{"Game 1 alice - bob 1 H2-E2 1810 1800",
                  "Game 1 alice - bob Black wins by forfeit.", "Game saved"}));
  EXPECT_FALSE(server_->Closing(bob));
  EXPECT_EQ(SayLines(bob, "quit"), Text{"Goodbye, bob."});
  EXPECT_TRUE(server_->Closing(bob));
}

// Commands sent all at once are answered a part at a time, each part taken before the next
// is made, and none is lost.
TEST_F(ServerTest, ManyCommandsAtOnceAreAnsweredAPartAtATime) {
  Start();
  const UserId alice = Join("alice");
  std::string many;
  int commands = 0;
  for (; many.size() < 8'000; ++commands) many += "stored\rhelp\r";
  server_->Receive(alice, many);
  std::string all;
  int parts = 0;
  for (; parts < 100; ++parts) {
    const std::string part = server_->TakeOutput(alice);
    EXPECT_LT(part.size(), kOutputPause + 4'000);
    all += part;
    if (!server_->HasWaitingLines(alice)) break;
    EXPECT_GE(part.size(), kOutputPause);
    server_->Receive(alice, {});
  }
  EXPECT_GT(parts, 10);
  const auto lines = Lines(all);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Stored games"); }),
            commands);
  EXPECT_EQ(lines.back(), HelpLines().back());
  EXPECT_FALSE(server_->Closing(alice));
}

// A connection that gives no name in time is told why and closed; the time is counted from
// its connection, not from its last line.
TEST_F(ServerTest, LoginMustComeInTime) {
  ServerOptions minute = NoExhibitions();
  minute.login_ms = 60'000;
  Start(minute);
  const UserId early = server_->Connect();
  now_ += 30'000;
  const UserId late = server_->Connect();
  Say(late, "bad name");
  const UserId named = server_->Connect();
  Say(named, "carol");
  now_ += 29'999;
  server_->Tick();
  EXPECT_FALSE(server_->Closing(early));
  EXPECT_EQ(server_->MsUntilNextEvent(), 1);
  now_ += 1;
  server_->Tick();
  EXPECT_EQ(server_->TakeOutput(early),
            "login: \r\nNo name was given within 60 seconds; the connection is closed.\r\n");
  EXPECT_TRUE(server_->Closing(early));
  // What it sends now is not read.
  EXPECT_EQ(Say(early, "alice"), "");
  EXPECT_FALSE(server_->Closing(late));
  now_ += 30'000;
  server_->Tick();
  EXPECT_TRUE(server_->Closing(late));
  EXPECT_FALSE(server_->Closing(named));
  EXPECT_EQ(server_->MsUntilNextEvent(), 1'000);

  // Without a limit (standard input and output) a name may come at any time.
  ServerOptions unlimited = NoExhibitions();
  unlimited.login_ms = 0;
  Start(unlimited);
  const UserId patient = server_->Connect();
  now_ += 3'600'000;
  server_->Tick();
  EXPECT_FALSE(server_->Closing(patient));
  EXPECT_NE(Say(patient, "dave").find("Welcome to qsrv, dave."), std::string::npos);
}

TEST_F(ServerTest, RefusesUsersBeyondTheLimit) {
  ServerOptions options = NoExhibitions();
  options.max_users = 2;
  Start(options);
  Join("alice");
  Join("bob");
  const UserId third = server_->Connect();
  EXPECT_EQ(server_->TakeOutput(third), "Sorry, the server is full.\r\n");
  EXPECT_TRUE(server_->Closing(third));
}

// Connections that have not logged in make room for new ones, the longest waiting first, so
// that connections which never log in cannot keep a club out; logged-in users never do, and
// the one on its way out holds no place.
TEST_F(ServerTest, AFullServerLetsGoTheOldestConnectionNotLoggedIn) {
  ServerOptions options = NoExhibitions();
  options.max_users = 3;
  Start(options);
  Join("alice");
  const UserId older = server_->Connect(std::nullopt, "10.0.0.1");
  now_ += 1'000;
  const UserId newer = server_->Connect(std::nullopt, "10.0.0.2");
  now_ += 1'000;
  const UserId next = server_->Connect(std::nullopt, "10.0.0.3");
  EXPECT_EQ(server_->TakeOutput(next), "login: ");
  EXPECT_TRUE(server_->Closing(older));
  EXPECT_EQ(server_->TakeOutput(older),
            "login: \r\nThe server is full and you have not logged in; the connection is "
            "closed.\r\n");
  EXPECT_FALSE(server_->Closing(newer));
  server_->Disconnect(older);
  Say(newer, "bob");
  Say(next, "carol");
  const UserId refused = server_->Connect(std::nullopt, "10.0.0.4");
  EXPECT_EQ(server_->TakeOutput(refused), "Sorry, the server is full.\r\n");
  for (const UserId id : {newer, next}) EXPECT_FALSE(server_->Closing(id));
}

TEST_F(ServerTest, IdleUsersAreLetGoOnceTheirGameIsOver) {
  ServerOptions options = NoExhibitions();
  options.idle_ms = 60'000;
  Start(options);
  const UserId idle = Join("idle");
  const UserId red = Join("red");
  const UserId black = Join("black");
  PlayEachOther(red, black);
  server_->TakeOutput(black);
  now_ += 59'999;
  server_->Tick();
  EXPECT_FALSE(server_->Closing(idle));
  EXPECT_EQ(server_->MsUntilNextEvent(), 1);
  now_ += 1;
  server_->Tick();
  EXPECT_TRUE(server_->Closing(idle));
  EXPECT_EQ(server_->TakeOutput(idle),
            "\r\nNothing came from you for 60 seconds; the connection is closed.\r\n");
  // The players said nothing as long, but play; from the game's end they have the whole time.
  EXPECT_FALSE(server_->Closing(red));
  EXPECT_FALSE(server_->Closing(black));
  Say(red, "resign");
  now_ += 59'999;
  server_->Tick();
  EXPECT_FALSE(server_->Closing(black));
  now_ += 1;
  server_->Tick();
  EXPECT_TRUE(server_->Closing(black));

  // Without a limit (standard input and output) a user may stay silent for ever.
  ServerOptions unlimited = NoExhibitions();
  unlimited.idle_ms = 0;
  Start(unlimited);
  const UserId silent = Join("silent");
  now_ += 100'000'000;
  server_->Tick();
  EXPECT_FALSE(server_->Closing(silent));
}

TEST_F(ServerTest, OthersTextIsNotQueuedForAUserWhoIsNotReading) {
  Start();
  const UserId alice = Join("alice");
  const UserId bob = Join("bob");
  size_t bob_unsent = 0;
  server_->MeasureUnsentWith([&](UserId id) { return id == bob ? bob_unsent : 0; });
  // Under the bound, counting what the connection holds and what is not yet taken, a tell goes.
  bob_unsent = kMaxUnsentForOthers - 100;
  EXPECT_EQ(SayLines(alice, "tell bob hi"), Text{"Told bob."});
  const std::string queued = "\r\nalice tells you: hi\r\nQSRV% ";
  bob_unsent = kMaxUnsentForOthers - queued.size() + 1;
  EXPECT_EQ(SayLines(alice, "tell bob again"),
            Text{"bob is not reading at the moment; your tell was not sent."});
  EXPECT_EQ(SayLines(alice, "match bob"),
            Text{"bob is not reading at the moment; your challenge was not sent."});
  EXPECT_EQ(server_->TakeOutput(bob), queued);
  bob_unsent = 0;
  EXPECT_EQ(SayLines(bob, "accept alice"), Text{"There is no challenge from alice."});
  // Its own answers are not held back.
  bob_unsent = kMaxUnreadOutput;
  EXPECT_EQ(SayLines(bob, "tell alice I am here"), Text{"Told alice."});
}

}  // namespace
}  // namespace qsrv
