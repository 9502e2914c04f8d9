// Client mode's command line: what is sent on Enter, the echo in the command pane with its scroll,
// Backspace (also after the pane has scrolled), the full line, ESC, and the echo drawn again at
// entry.
#include <gtest/gtest.h>

#include <string>

#include "core/password_prompt.h"
#include "tests/support/client_screen_fixture.h"

namespace board_test {
namespace {

using CommandLineTest = ClientScreenTest;

// The command pane as it must look with `text` echoed from its left end.
Pixels PaneShowing(const std::string& text) {
  const Pixels saved = Screen();
  ClearPool();
  platform::SetColor(TEXTC);
  platform::OutTextXY(PoolX1, PoolY1, text.c_str());
  const Pixels pane = Region(PoolX1, PoolY1, PoolX2, PoolY2);
  platform::TheDisplay().pixels = saved;
  return pane;
}

Pixels Pane() {
  return Region(PoolX1, PoolY1, PoolX2, PoolY2);
}

// Everything outside the command pane.
Pixels OutsidePane() {
  Pixels screen = Screen();
  for (int y = PoolY1; y <= PoolY2; ++y) {
    for (int x = PoolX1; x <= PoolX2; ++x) screen[size_t(y) * platform::kGraphicsWidthPx + x] = 0;
  }
  return screen;
}

std::string Letters(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += char('A' + i % 26 + (i / 26) % 2 * ('a' - 'A'));
  return text;
}

TEST_F(CommandLineTest, EnterSendsTheLineWithCrAndBlanksThePane) {
  EXPECT_EQ(Key(13), 0);
  EXPECT_EQ(Sent(), "\r");
  Type("ob 12");
  EXPECT_EQ(client_line::pool_x, 40);
  EXPECT_TRUE(Pane() == PaneShowing("ob 12"));
  EXPECT_EQ(Key(13), 0);
  EXPECT_EQ(Sent(), "ob 12\r");
  EXPECT_EQ(client_line::cnt, 0);
  EXPECT_EQ(client_line::pool_x, 0);
  EXPECT_TRUE(AllOf(PoolX1, PoolY1, PoolX2, PoolY2, SCREENC));
  Type("x");
  EXPECT_TRUE(Pane() == PaneShowing("x"));
}

// A line that cannot go is said in the server pane, highlighted, and stays typed to be sent again.
TEST_F(CommandLineTest, ALineThatCannotGoIsSaidAndStaysTyped) {
  HangUpTheServer();
  Type("who");
  const Pixels typed = Pane();
  const Pixels saved = Screen();
  PrintLine("! not sent: the line to the server is down", 0);
  const Pixels said = Region(CommX1, CommY1, CommX2, CommY2);
  platform::TheDisplay().pixels = saved;
  comm_y = 0;
  EXPECT_EQ(Key(13), 0);
  EXPECT_EQ(client_line::cnt, 3);
  EXPECT_TRUE(Pane() == typed);
  EXPECT_TRUE(Region(CommX1, CommY1, CommX2, CommY2) == said);
  EXPECT_EQ(comm_y, 1);
}

// Asked for a password, the line typed shows as stars, also when drawn again at entry, and is sent
// as typed; Enter ends that.
TEST_F(CommandLineTest, APasswordAskedForIsTypedAsStars) {
  password_prompt::NoteReceived("password: ");
  Type("pw");
  EXPECT_TRUE(Pane() == PaneShowing("**"));
  client_line::ShowTypedLine();
  EXPECT_TRUE(Pane() == PaneShowing("**"));
  EXPECT_EQ(Key(13), 0);
  EXPECT_EQ(Sent(), "pw\r");
  Type("ab");
  EXPECT_TRUE(Pane() == PaneShowing("ab"));
}

TEST_F(CommandLineTest, BackspaceBlanksTheLastCharacter) {
  const Pixels before = Screen();
  EXPECT_EQ(Key(8), 0);
  EXPECT_EQ(client_line::cnt, 0);
  EXPECT_TRUE(Screen() == before);
  Type("ab");
  Key(8);
  EXPECT_EQ(client_line::pool_x, 8);
  EXPECT_TRUE(Pane() == PaneShowing("a"));
  Type("c");
  Key(13);
  EXPECT_EQ(Sent(), "ac\r");
}

TEST_F(CommandLineTest, ControlCodesAreStoredAndSentLikeAnyCharacter) {
  Type("a\tb\x01");
  EXPECT_EQ(client_line::pool_x, 32);
  Key(13);
  EXPECT_EQ(Sent(), "a\tb\x01\r");
}

TEST_F(CommandLineTest, The47thCharacterScrollsThePaneTwentyCharactersLeft) {
  const Pixels outside = OutsidePane();
  const std::string line = Letters(70);
  Type(line.substr(0, 46));
  EXPECT_EQ(client_line::pool_x, 368);
  EXPECT_TRUE(Pane() == PaneShowing(line.substr(0, 46)));
  Type(line.substr(46, 1));
  EXPECT_EQ(client_line::pool_x, 216);
  EXPECT_TRUE(Pane() == PaneShowing(line.substr(20, 27)));
  Type(line.substr(47, 1));
  EXPECT_EQ(client_line::pool_x, 224);
  EXPECT_TRUE(Pane() == PaneShowing(line.substr(20, 28)));
  // Twenty more reach the right end again.
  Type(line.substr(48, 19));
  EXPECT_EQ(client_line::pool_x, 216);
  EXPECT_TRUE(Pane() == PaneShowing(line.substr(40, 27)));
  EXPECT_TRUE(OutsidePane() == outside);
  Key(13);
  EXPECT_EQ(Sent(), line.substr(0, 67) + "\r");
}

TEST_F(CommandLineTest, BackspaceAfterTheScrollShowsTheLinesTailAgain) {
  const Pixels outside = OutsidePane();
  const std::string line = Letters(50);
  Type(line);  // scrolled at the 47th: the pane shows characters 21 to 50
  EXPECT_EQ(client_line::pool_x, 240);
  for (int i = 0; i < 30; ++i) Key(8);
  EXPECT_EQ(client_line::cnt, 20);
  EXPECT_EQ(client_line::pool_x, 0);
  EXPECT_TRUE(AllOf(PoolX1, PoolY1, PoolX2, PoolY2, SCREENC));
  Key(8);  // the echo would leave the pane: what is left of the line is shown instead
  EXPECT_EQ(client_line::cnt, 19);
  EXPECT_EQ(client_line::pool_x, 152);
  EXPECT_EQ(client_line::pool_y, 0);
  EXPECT_TRUE(Pane() == PaneShowing(line.substr(0, 19)));
  Type("!");
  EXPECT_TRUE(Pane() == PaneShowing(line.substr(0, 19) + "!"));
  EXPECT_TRUE(OutsidePane() == outside);
  Key(13);
  EXPECT_EQ(Sent(), line.substr(0, 19) + "!\r");
}

TEST_F(CommandLineTest, AFullLineRefusesMoreCharactersWithTheBell) {
  const Pixels outside = OutsidePane();
  Type(std::string(260, 'q'));
  EXPECT_EQ(client_line::cnt, client_line::kMostTyped);
  EXPECT_EQ(host().bells(), 6);
  EXPECT_TRUE(OutsidePane() == outside);
  Key(13);
  EXPECT_EQ(Sent(), std::string(254, 'q') + "\r");
}

TEST_F(CommandLineTest, EscLeavesWithTheLineKept) {
  Type("who");
  EXPECT_EQ(Key(27), 1);
  EXPECT_EQ(client_line::cnt, 3);
  EXPECT_EQ(Sent(), "");
  Key(13);
  EXPECT_EQ(Sent(), "who\r");
}

TEST_F(CommandLineTest, ANonZeroExtraLeavesTheKeyUnread) {
  platform::PushKey('a');
  EXPECT_EQ(HandleKeyboard(1), 1);
  EXPECT_EQ(platform::KeysQueued(), 1);
  EXPECT_EQ(client_line::cnt, 0);
  EXPECT_EQ(HandleKeyboard(0), 0);
  EXPECT_EQ(client_line::cnt, 1);
}

TEST_F(CommandLineTest, ShowTypedLineDrawsWhatTypingLeft) {
  for (int length : {0, 5, 46, 47, 60, 67, 100, 254}) {
    SCOPED_TRACE(length);
    Type(Letters(length));
    const Pixels typed = Pane();
    const int16_t typed_x = client_line::pool_x;
    ClearPool();
    client_line::ShowTypedLine();
    EXPECT_TRUE(Pane() == typed);
    EXPECT_EQ(client_line::pool_x, typed_x);
    EXPECT_EQ(client_line::pool_y, 0);
    Key(13);
    EXPECT_EQ(Sent(), Letters(length) + "\r");
  }
}

}  // namespace
}  // namespace board_test
