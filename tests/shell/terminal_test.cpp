// Terminal mode's command line and received text, on the headless host with a pty as the line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/password_prompt.h"
#include "core/xj_config.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/activity.h"
#include "platform/machine/display.h"
#include "platform/machine/poll.h"
#include "platform/program/program.h"
#include "platform/serial/serial.h"
#include "shell/terminal_keys.h"
#include "shell/terminal_mode.h"
#include "shell/terminal_screen.h"
#include "tests/support/pty_line.h"

namespace {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto host = std::make_unique<platform::HeadlessHost>();
    host_ = host.get();
    platform::InstallHost(std::move(host));
    platform::ResetConsole();
    ASSERT_TRUE(line_.Open());
    terminal_line::cnt = 0;
    password_prompt::Reset();
    InitFullScreen();
  }
  void TearDown() override {
    line_.Close();
    platform::InstallHost(nullptr);
  }

  // Everything the terminal has sent so far.
  std::string Sent() { return line_.Sent(); }
  static int16_t Key(int code) {
    platform::PushKey(static_cast<uint8_t>(code));
    return HandleKeyboard();
  }
  static int16_t ExtendedKey(int scan_code) {
    platform::PushExtendedKey(static_cast<uint8_t>(scan_code));
    return HandleKeyboard();
  }
  static void Type(const std::string& text) {
    for (char c : text) Key(static_cast<unsigned char>(c));
  }
  static platform::Cell At(int column, int row) {
    return platform::TheDisplay().CellAt(column, row);
  }
  static std::string Row(int row, int from, int to) {
    std::string text;
    for (int column = from; column <= to; ++column) text += static_cast<char>(At(column, row).ch);
    return text;
  }
  // A row as it looks: a character blanked in the background colour is not seen.
  static std::string Shown(int row) {
    return platform::ConsoleText().substr(size_t(row - 1) * 81, 80);
  }
  static void Receive(const std::string& bytes) {
    for (char c : bytes) HandleIncomingData(static_cast<uint8_t>(c));
  }

  platform::HeadlessHost* host_ = nullptr;
  test_support::PtyLine line_;
};

// What a port that cannot be opened is said with: the old line first, then the reason, which for
// a server names it; without a line given, the ways to a server that need no serial port.
TEST(OpenFailureText, TableOfLines) {
  platform::SetProgramName("xjclient");
  const std::string hint =
      "xjclient: to try the practice server, run xjclient --practice; to name a server, xjclient "
      "--line tcp:HOST:PORT\n";
  const struct {
    std::optional<std::string> line;
    std::string error, expected;
  } cases[] = {
      {std::nullopt, "/dev/ttyS1: No such file or directory",
       "xjclient: /dev/ttyS1: No such file or directory\n" + hint},
      {std::nullopt, "/dev/ttyS1: Input/output error",
       "xjclient: /dev/ttyS1: Input/output error\n" + hint},
      {"/dev/ttyUSB0", "/dev/ttyUSB0: Permission denied",
       "xjclient: /dev/ttyUSB0: Permission denied\n"},
      {"tcp:club.example.org:5000", "tcp:club.example.org:5000: Connection refused",
       "xjclient: cannot connect to the server at club.example.org:5000: Connection refused\n"},
      {"tcp:[::1]:5000", "tcp:[::1]:5000: Connection timed out",
       "xjclient: cannot connect to the server at [::1]:5000: Connection timed out\n"},
      {"tls:club.example.org:5000",
       "tls:club.example.org:5000: the server's certificate is not for club.example.org",
       "xjclient: cannot connect to the server at club.example.org:5000 over TLS: the server's "
       "certificate is not for club.example.org\n"},
      {"ws://127.0.0.1:8080/", "ws://127.0.0.1:8080/: no connection (code 1006)",
       "xjclient: cannot connect to the server at ws://127.0.0.1:8080/: no connection (code "
       "1006)\n"},
      {"exec:cat", "exec:cat: no pty", "xjclient: exec:cat: no pty\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.value_or("(no line)"));
    EXPECT_EQ(OpenFailureText(2, c.line, c.error), "Unable to access port 2\n" + c.expected);
  }
  EXPECT_TRUE(OpenFailureText(4, std::nullopt, "x").starts_with("Unable to access port 4\n"));
}

TEST_F(TerminalTest, ScreenLayout) {
  EXPECT_EQ(Row(1, 1, 46), "EXIT TO DOS: ESC         GO TO CLIENT MODE: F2");
  EXPECT_EQ(At(80, 1).attr, 0x4F);
  EXPECT_EQ(At(1, 2).attr, 0x17);
  EXPECT_EQ(At(80, 24).attr, 0x17);
  EXPECT_EQ(At(1, 25).attr, 0x4F);
}

TEST_F(TerminalTest, EnterSendsTheLineWithCrAndClearsIt) {
  EXPECT_EQ(Key(13), 0);
  EXPECT_EQ(Sent(), "\r");
  Type("who");
  EXPECT_EQ(Row(25, 1, 4), "who ");
  EXPECT_EQ(bot_x, 4);
  Key(13);
  EXPECT_EQ(Sent(), "who\r");
  EXPECT_EQ(Row(25, 1, 3), "   ");
  EXPECT_EQ(terminal_line::cnt, 0);
  EXPECT_EQ(bot_x, 1);
  EXPECT_EQ(Row(2, 1, 3), "   ");  // nothing of it in the server area
}

// A line that cannot go is said in the server area on a row of its own, and stays typed.
TEST_F(TerminalTest, ALineThatCannotGoIsSaidAndStaysTyped) {
  ASSERT_TRUE(line_.HangUp());
  for (char c : std::string("partial")) HandleIncomingData(static_cast<uint8_t>(c));
  Type("who");
  Key(13);
  EXPECT_EQ(terminal_line::cnt, 3);
  EXPECT_EQ(Row(25, 1, 4), "who ");
  EXPECT_EQ(Row(2, 1, 8), "partial ");
  EXPECT_EQ(Row(3, 1, 43), "! not sent: the line to the server is down ");
  EXPECT_EQ(screen_x, 1);
  EXPECT_EQ(screen_y, 3);
  Type("!");
  EXPECT_EQ(Row(25, 1, 4), "who!");
}

// Asked for a password, the line typed shows as stars, and is sent as typed; Enter ends that.
TEST_F(TerminalTest, APasswordAskedForIsTypedAsStars) {
  for (char c : std::string("password: ")) HandleIncomingData(static_cast<uint8_t>(c));
  Type("secret");
  EXPECT_EQ(Row(25, 1, 7), "****** ");
  Key(8);
  ShowCommandLine();
  EXPECT_EQ(Row(25, 1, 6), "***** ");
  // Nothing of it in the console's cells either, where a screen capture would read it.
  EXPECT_EQ(platform::ConsoleText().substr(24 * 81, 6).find_first_not_of("* "), std::string::npos);
  Key(13);
  EXPECT_EQ(Sent(), "secre\r");
  Type("who");
  EXPECT_EQ(Row(25, 1, 3), "who");
}

TEST_F(TerminalTest, BackspaceDeletesTheLastCharacter) {
  Key(8);
  EXPECT_EQ(terminal_line::cnt, 0);
  EXPECT_EQ(bot_x, 1);
  Type("abc");
  Key(8);
  // Blanked by writing it again in the background colour: the screen shows "ab".
  EXPECT_EQ(At(3, 25).ch, 'c');
  EXPECT_EQ(At(3, 25).attr, 0x44);
  EXPECT_EQ(platform::ConsoleText().substr(24 * 81, 3), "ab ");
  EXPECT_EQ(bot_x, 3);
  Type("d");
  Key(13);
  EXPECT_EQ(Sent(), "abd\r");
}

TEST_F(TerminalTest, LongLineShiftsAtColumn80AndIsSentWhole) {
  std::string line;
  for (int i = 0; i < 80; ++i) line += static_cast<char>('!' + i);
  Type(line.substr(0, 79));
  // The 79th character was echoed at column 79, then columns 21-80 moved to 1-60.
  EXPECT_EQ(bot_x, 60);
  EXPECT_EQ(Row(25, 1, 59), line.substr(20, 59));
  EXPECT_EQ(At(60, 25).ch, ' ');
  Type(line.substr(79));
  EXPECT_EQ(At(60, 25).ch, static_cast<uint8_t>(line[79]));
  EXPECT_EQ(bot_x, 61);
  Key(13);
  EXPECT_EQ(Sent(), line + "\r");
}

TEST_F(TerminalTest, BackspacesPastTheShiftedEchoKeepItOnTheRow) {
  std::string line(79, 'x');
  for (int i = 0; i < 20; ++i) line[i] = static_cast<char>('a' + i);
  Type(line);  // shifted: columns 1-59 show characters 21-79
  for (int i = 0; i < 59; ++i) Key(8);
  // The shifted part is gone: the start of the line is shown instead of a blank row.
  EXPECT_EQ(terminal_line::cnt, 20);
  EXPECT_EQ(Row(25, 1, 21), "abcdefghijklmnopqrst ");
  EXPECT_EQ(bot_x, 21);
  Key(8);
  EXPECT_EQ(terminal_line::cnt, 19);
  EXPECT_EQ(Shown(25).substr(0, 20), "abcdefghijklmnopqrs ");
  EXPECT_EQ(bot_x, 20);
  Key('!');
  EXPECT_EQ(At(20, 25).ch, '!');
  Key(13);
  EXPECT_EQ(Sent(), "abcdefghijklmnopqrs!\r");
}

// After every key the row holds the end of what Enter would send, from column 1 up to the echo
// column, and nothing after it: never a blank row while characters remain.
TEST_F(TerminalTest, TheRowAlwaysShowsTheEndOfWhatEnterSends) {
  std::string typed;
  for (int i = 0; i < 80; ++i) typed += static_cast<char>('0' + i % 75);
  const struct {
    const char* what;
    int backspaces;
    int then_typed;
  } cases[] = {{"80 typed, 60 deleted", 60, 0},
               {"80 typed, all deleted", 80, 0},
               {"80 typed, 70 deleted, 30 more", 70, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Key(27);
    terminal_line::cnt = 0;
    password_prompt::Reset();
    InitFullScreen();
    std::string keys =
        typed + std::string(size_t(c.backspaces), '') + typed.substr(0, size_t(c.then_typed));
    std::string sent;
    for (char k : keys) {
      Key(static_cast<unsigned char>(k));
      if (k == '') {
        if (!sent.empty()) sent.pop_back();
      } else {
        sent += k;
      }
      ASSERT_EQ(std::string(terminal_line::out_line, size_t(terminal_line::cnt)), sent);
      const int shown = bot_x - 1;
      ASSERT_TRUE(shown >= 1 || terminal_line::cnt == 0)
          << "blank row with " << terminal_line::cnt << " characters";
      ASSERT_LE(shown, terminal_line::cnt);
      ASSERT_EQ(Shown(25),
                sent.substr(sent.size() - size_t(shown)) + std::string(size_t(80 - shown), ' '))
          << "after " << sent.size() << " characters";
    }
    Key(13);
    EXPECT_EQ(Sent(), sent + "\r");
  }
}

TEST_F(TerminalTest, FullLineRefusesMoreCharacters) {
  Type(std::string(260, 'q'));
  EXPECT_EQ(terminal_line::cnt, 254);
  EXPECT_EQ(host_->bells(), 6);
  Key(13);
  EXPECT_EQ(Sent(), std::string(254, 'q') + "\r");
}

TEST_F(TerminalTest, ExtendedKeysAndEsc) {
  Type("ab");
  EXPECT_EQ(ExtendedKey(platform::scan::kF2), 1);
  for (int scan : {59, 61, 65, 68, 72, 75, 77, 80, 71, 79, 73, 81, 82, 83}) {
    EXPECT_EQ(ExtendedKey(scan), 0) << scan;
  }
  EXPECT_EQ(Key(27), -1);
  EXPECT_EQ(terminal_line::cnt, 2);  // nothing sent, nothing changed
  EXPECT_EQ(Row(25, 1, 3), "ab ");
  EXPECT_EQ(Sent(), "");
}

TEST_F(TerminalTest, ReceivedTabsStopEveryEightColumnsWithoutErasing) {
  Receive("abcdefghijkl\r");
  Receive("\t");
  EXPECT_EQ(screen_x, 9);
  Receive("\t");
  EXPECT_EQ(screen_x, 17);
  EXPECT_EQ(Row(2, 1, 12), "abcdefghijkl");
  Receive("\tX");
  EXPECT_EQ(At(25, 2).ch, 'X');
  platform::GotoXY(1, 1);
  screen_x = 73;
  Receive("\t");
  EXPECT_EQ(screen_x, 80);  // no stop left: the last column
  Receive("\t");
  EXPECT_EQ(screen_x, 80);
  Receive("Y");
  EXPECT_EQ(At(80, 2).ch, 'Y');
  EXPECT_EQ(screen_x, 1);
  EXPECT_EQ(screen_y, 2);
}

TEST_F(TerminalTest, ReceivedControlBytesWrapAndScroll) {
  Receive("ab\b\bc");
  EXPECT_EQ(Row(2, 1, 2), "cb");
  Receive("\b\b\b");
  EXPECT_EQ(screen_x, 1);
  Receive("\n");
  EXPECT_EQ(screen_x, 1);
  EXPECT_EQ(screen_y, 2);
  Receive("  \n");
  EXPECT_EQ(screen_x, 3);  // LF keeps the column
  EXPECT_EQ(screen_y, 3);
  Receive("\a");
  EXPECT_EQ(host_->bells(), 1);
  Receive("\r" + std::string(80, 'w'));
  EXPECT_EQ(screen_x, 1);
  EXPECT_EQ(screen_y, 4);
  // Down to the last row of the area, then one more line: everything moves up one row.
  for (int i = 0; i < 19; ++i) Receive("\n");
  EXPECT_EQ(screen_y, 23);
  Receive("last\r\n");
  EXPECT_EQ(screen_y, 23);
  EXPECT_EQ(Row(23, 1, 4), "last");
  EXPECT_EQ(Row(24, 1, 4), "    ");
  EXPECT_EQ(Row(2, 1, 2), "  ");  // the first row scrolled out
  EXPECT_EQ(At(1, 24).attr, 0x17);
  EXPECT_EQ(Row(1, 1, 4), "EXIT");  // the bars are outside the area
  EXPECT_EQ(At(1, 25).attr, 0x4F);
}

// Received text shown in one go, or cut anywhere into two, leaves the screen, the output position,
// the bells and the password question as the same bytes shown one by one; the command line may
// have the console in between.
TEST_F(TerminalTest, ReceivedTextInOneGoShowsAsTheBytesOneByOne) {
  std::string many_lines;
  for (int i = 0; i < 60; ++i)
    many_lines +=
        std::string(size_t(i * 13 % 170), char(0xB0 + i % 44)) + (i % 3 ? "\r\n" : "\t\n");
  const std::pair<const char*, std::string> cases[] = {
      {"tabs up to the last column",
       "abc\t\tdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOP\t"
       "QRSTUVWXY\t\t\tZ\t\r\t\b\bx"},
      {"a tab at the end of a wrapped row", std::string(79, '-') + "\t\t" + std::string(10, '=')},
      {"line drawing, tabs and line ends",
       "\xc9\xcd\xcd\xbb\t\xba\r\n\xc8\xcd\xbc\xc4\xc4\t\xb3\xda\xbf\xc0\xd9\r\n\xdb\xb0\xb1\xb2"},
      {"bells and backspaces", "\a1\b\b2\a\t\b3\a\r\a"},
      {"the password question", "Login: alice\r\npassword: "},
      {"the question answered", "password: x"},
      {"many lines scrolling", many_lines},
  };
  struct Result {
    std::array<platform::Cell, platform::kTextColumns * platform::kTextRows> cells;
    int x, y, bells;
    bool masked;
    bool operator==(const Result&) const = default;
  };
  auto run = [&](const std::string& text, auto show) {
    platform::ResetConsole();
    password_prompt::Reset();
    InitFullScreen();
    const int bells = host_->bells();
    show(text);
    return Result{platform::TheDisplay().cells, screen_x, screen_y, host_->bells() - bells,
                  password_prompt::MaskTyped()};
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    const Result one_by_one = run(text, [](const std::string& bytes) {
      for (char c : bytes) {
        PoolWin();
        HandleIncomingData(static_cast<uint8_t>(c));
      }
    });
    EXPECT_EQ(run(text, [](const std::string& bytes) { ShowReceived(bytes); }), one_by_one);
    for (size_t cut = 1; cut < text.size(); cut += 1 + text.size() / 50) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(run(text,
                    [cut](const std::string& bytes) {
                      ShowReceived(std::string_view(bytes).substr(0, cut));
                      PoolWin();
                      platform::GotoXY(7, 1);
                      ShowReceived(std::string_view(bytes).substr(cut));
                    }),
                one_by_one);
    }
  }
}

// The loop shows a burst of received bytes in one go only where nothing else could come between
// them: with the polling point working off a burst (its polls returning at once), a key or a line
// notice that waits is still taken between the bytes, in the order a byte a pass gives.
class TerminalBurstTest : public TerminalTest {
 protected:
  // Bytes from the server, all of them in the receive ring.
  void Arrive(const std::string& bytes) {
    ASSERT_TRUE(line_.SendFromServer(bytes));
    for (int polls = 0; polls < 2000 && platform::lc_icnt(port) < int(bytes.size()); ++polls)
      ::usleep(500);
    ASSERT_EQ(platform::lc_icnt(port), int(bytes.size()));
  }
  // The polling point in the middle of a burst: the next many polls return at once.
  static void InABurst() {
    for (int calls = 0; calls < 1000000 && platform::PollsWithoutLook() < 32; ++calls) {
      platform::NoteActivity();
      platform::Poll();
    }
    ASSERT_GE(platform::PollsWithoutLook(), 32);
  }
};

TEST_F(TerminalBurstTest, KeysWaitingAreTakenOneAPassBetweenTheBytes) {
  Arrive("password: x");
  InABurst();
  // Key n comes after n - 1 bytes: the eleventh and twelfth after the question, so as stars.
  for (char c : std::string("abcdefghijkl")) platform::PushKey(static_cast<uint8_t>(c));
  while (platform::KeysQueued() > 0 || platform::lc_icnt(port) > 0) ASSERT_EQ(TerminalPass(), 0);
  EXPECT_EQ(Row(25, 1, 13), "abcdefghij** ");
  EXPECT_EQ(Row(2, 1, 12), "password: x ");
}

TEST_F(TerminalBurstTest, ANoticeComesAfterTheByteOfItsPass) {
  Arrive("abc");
  ASSERT_TRUE(line_.HangUp());
  ASSERT_TRUE(platform::LineNoticeWaiting());
  InABurst();
  while (platform::lc_icnt(port) > 0 || platform::LineNoticeWaiting()) ASSERT_EQ(TerminalPass(), 0);
  EXPECT_EQ(Row(2, 1, 2), "a ");
  EXPECT_EQ(Row(3, 1, 2), "! ");
  EXPECT_EQ(Row(4, 1, 3), "bc ");
}

// A burst with nothing between its bytes is taken in one pass.
TEST_F(TerminalBurstTest, ABurstWithNothingBetweenIsShownInOnePass) {
  Arrive("0123456789");
  InABurst();
  ASSERT_EQ(TerminalPass(), 0);
  EXPECT_EQ(platform::lc_icnt(port), 0);
  EXPECT_EQ(Row(2, 1, 11), "0123456789 ");
}

}  // namespace
