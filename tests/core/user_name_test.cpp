// The server's prompts seen in the text received, and the user's name: the line typed at "login: ",
// unless a name was given; compared as the server compares names.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "core/prompt_match.h"
#include "core/user_name.h"

namespace {

// Fed in chunks of random sizes, the match says whether the text so far ends with the question,
// as the text itself says it. The bytes are mostly the question's own, so that partial matches
// break off and start again all the time.
TEST(PromptMatchTest, AskedExactlyWhenTheTextEndsWithTheQuestion) {
  struct Case {
    std::string_view question;
    PromptMatch match;
  };
  Case cases[] = {{"login: ", PromptMatch("login: ")}, {"password: ", PromptMatch("password: ")}};
  for (auto& [question, match] : cases) {
    SCOPED_TRACE(std::string(question));
    std::mt19937 random(20270104);
    const std::string alphabet = std::string(question) + "x\r\n";
    std::string text;
    int asked = 0;
    for (int chunk = 0; chunk < 20000; ++chunk) {
      std::string bytes;
      const size_t size = random() % 3 == 0 ? question.size() + random() % 30 : random() % 4;
      for (size_t i = 0; i < size; ++i) bytes += alphabet[random() % alphabet.size()];
      // Now and then the question itself, whole or with its start cut.
      if (random() % 8 == 0) bytes += question.substr(random() % 3);
      match.Note(bytes);
      text += bytes;
      ASSERT_EQ(match.Asked(), text.ends_with(question)) << "after " << chunk << " chunks";
      asked += match.Asked();
    }
    EXPECT_GT(asked, 500);
    match.Reset();
    EXPECT_FALSE(match.Asked());
  }
}

class UserNameTest : public ::testing::Test {
 protected:
  void SetUp() override { user_name::Reset(); }
  void TearDown() override {
    user_name::Give("");
    user_name::Reset();
  }
  // A line typed after the server has sent `received`.
  static void Typed(std::string_view received, std::string_view line) {
    user_name::NoteReceived(received);
    user_name::LineSent(line);
  }
};

TEST_F(UserNameTest, TheLineTypedAtTheLoginPromptIsTheName) {
  EXPECT_FALSE(user_name::Is(""));
  EXPECT_FALSE(user_name::Is("bob"));
  // The prompt in two pieces, then byte by byte as client mode's reader gives it.
  user_name::NoteReceived("Welcome to the server.\r\nlog");
  Typed("in: ", "  Bob \t");
  for (const char* name : {"bob", "BOB", "Bob"}) EXPECT_TRUE(user_name::Is(name)) << name;
  for (const char* name : {"bo", "bobby", "", " Bob"}) EXPECT_FALSE(user_name::Is(name)) << name;
  for (char c : std::string("\r\nlogin: ")) user_name::NoteReceived(c);
  user_name::LineSent("carol");
  EXPECT_TRUE(user_name::Is("carol"));
  EXPECT_FALSE(user_name::Is("bob"));
}

TEST_F(UserNameTest, LinesTypedAnywhereElseNameNobody) {
  Typed("login: ", "bob");
  const struct {
    const char* received;
    const char* line;
  } cases[] = {
      {"\r\nQSRV% ", "alice"},                           // a command
      {"\r\nlogin: \r\nNews of the day.\r\n", "alice"},  // the prompt, then other text
      {"\r\npassword: ", "alice"},                       // a password
      {"\r\nlogin:", "alice"},                           // not the prompt's whole text
      {"\r\nlogin: ", "   "},                            // nothing typed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    Typed(c.received, c.line);
    EXPECT_TRUE(user_name::Is("bob"));
    EXPECT_FALSE(user_name::Is("alice"));
  }
}

TEST_F(UserNameTest, ANameGivenWinsAndStaysThroughAReset) {
  Typed("login: ", "bob");
  user_name::Give("Dave");
  EXPECT_TRUE(user_name::Is("dave"));
  EXPECT_FALSE(user_name::Is("bob"));
  Typed("login: ", "erin");
  EXPECT_TRUE(user_name::Is("dave"));
  user_name::Reset();
  EXPECT_TRUE(user_name::Is("dave"));
  // Without the name given, what was typed before the reset is gone; the prompt seen too.
  user_name::Give("");
  EXPECT_FALSE(user_name::Is("erin"));
  user_name::NoteReceived("login: ");
  user_name::Reset();
  user_name::LineSent("frank");
  EXPECT_FALSE(user_name::Is("frank"));
}

}  // namespace
