// The server's text helpers: words, numbers and names in commands, names fitted to the line
// forms, and long lines cut into pieces the client reads whole.
#include <gtest/gtest.h>

#include "base/text.h"
#include "core/server_line.h"
#include "server/lines.h"
#include "server/text.h"

namespace qsrv {
namespace {

using Strings = std::vector<std::string>;

TEST(Text, WordsLowerAndTrim) {
  const struct {
    const char* text;
    Strings words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"who", {"who"}},
      {"  match  bob 1   2 ", {"match", "bob", "1", "2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(base::Words(c.text), c.words) << '"' << c.text << '"';
  EXPECT_EQ(base::Lower("PlAy RED_1"), "play red_1");
  EXPECT_EQ(base::Trim("  tell bob  hi  "), "tell bob  hi");
  EXPECT_EQ(base::Trim("   "), "");
  // One rule for commands and stored games alike: any ASCII white space at the ends goes, inner
  // white space and other control characters stay.
  EXPECT_EQ(base::Trim("\t [Red \"Hu\"]\r\n"), "[Red \"Hu\"]");
  EXPECT_EQ(base::Trim("\v\f say\thi \x01"), "say\thi \x01");
}

TEST(Text, ParseIntTakesOnlyAWholeNumberInRange) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"1", 1},
      {"5", 5},
      {"0", std::nullopt},
      {"6", std::nullopt},
      {"", std::nullopt},
      {"2x", std::nullopt},
      {" 2", std::nullopt},
      {"-1", std::nullopt},
      {"+2", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt(c.text, 1, 5), c.value) << c.text;
}

TEST(Text, ParseMinutesGivesMilliseconds) {
  const struct {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {
      {"1", 60'000},
      {"0.5", 30'000},
      {"540", 32'400'000},
      {"0.01", 1'000},  // 0.6 s, rounded to a whole second
      {"0.001", std::nullopt},
      {"0", std::nullopt},
      {"541", std::nullopt},
      {"1e2", std::nullopt},
      {"-1", std::nullopt},
      {"1.2.3", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"000000001", std::nullopt},  // longer than a number of minutes needs
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMinutes(c.text, 540), c.ms) << c.text;
}

TEST(Text, UserNames) {
  for (const char* good : {"a", "alice", "Bob_2", "0123456789", "engine", "engine12", "Games"})
    EXPECT_TRUE(IsValidUserName(good)) << good;
  for (const char* bad :
       {"", "bad name", "much_too_long", "a.b", "a-b", "Game", "GAME", "engine2", "Engine0"})
    EXPECT_FALSE(IsValidUserName(bad)) << bad;
}

TEST(Text, StoredNamesForTheLineForms) {
  EXPECT_EQ(OneWordName("LIU DaHua", 19), "LIU_DaHua");
  EXPECT_EQ(OneWordName("Ka list. Tab and more", 10), "Ka_list__T");
  EXPECT_EQ(OneWordName("", 19), "unknown");
  EXPECT_EQ(DotsToBlanks("A.B. C"), "A B  C");
}

// Every piece fits the client and none but the first looks like the start of a line form.
void ExpectClientPieces(const Strings& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].size(), kClientLineLength) << pieces[i];
    EXPECT_EQ(pieces[i].starts_with(kContinuation), i > 0) << pieces[i];
  }
}

// Well-formed UTF-8 only: what is not is taken as PC characters, as the client sends them.
TEST(Text, FirstUtf8CharacterFindsOnlyWellFormedOnes) {
  const struct {
    const char* text;
    std::optional<std::string_view> character;
  } cases[] = {
      {"plain ASCII ~", std::nullopt},
      {"caf\x82 na\x8Bve", std::nullopt},  // "café naïve" as the client sends it
      {"h\xC3\xA9llo", "\xC3\xA9"},
      {"\x82 then \xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                  // the last code point
      {"end \xC3", std::nullopt},                                // cut short
      {"\xE4\xB8 x", std::nullopt},                              // cut short inside the line
      {"\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF", std::nullopt},  // overlong
      {"\xED\xA0\x80", std::nullopt},                            // a surrogate
      {"\xF4\x90\x80\x80 \xF5\x80\x80\x80", std::nullopt},       // past U+10FFFF
      {"\xA9\xA9", std::nullopt},                                // continuation bytes alone
  };
  for (const auto& c : cases) EXPECT_EQ(FirstUtf8Character(c.text), c.character) << c.text;
}

TEST(Text, WrapForPaneBreaksAtBlanksAndIndentsFurtherRows) {
  const std::string x40(40, 'x');
  const struct {
    std::string line;
    size_t indent;
    Strings rows;
  } cases[] = {
      {"", 4, {""}},
      {std::string(42, 'x'), 4, {std::string(42, 'x')}},
      {x40 + " yy", 4, {x40, "    yy"}},
      // The blanks of a break go; those inside a row stay.
      {"  ab  cd" + std::string(34, ' ') + "ef  gh", 3, {"  ab  cd", "   ef  gh"}},
      // After a comma when the row is then half full, else at the last blank.
      {"  1: aaaaaaaaaa - bbbbbbbbbb, 12 moves, an event",
       5,
       {"  1: aaaaaaaaaa - bbbbbbbbbb, 12 moves,", "     an event"}},
      {"a, " + x40, 2, {"a,", "  " + x40}},
      {"aaaaaaaaaaaaaaaaaaaaa; bbbb cccccccccccccccc dd",
       2,
       {"aaaaaaaaaaaaaaaaaaaaa;", "  bbbb cccccccccccccccc dd"}},
      {"aaaaaaaaaaaaaaaaaaa; bbbb cccccccccccccccc dd",
       2,
       {"aaaaaaaaaaaaaaaaaaa; bbbb cccccccccccccccc", "  dd"}},
      // A word longer than a row is cut; the indentation a line starts with is no break.
      {"  " + std::string(50, 'w'),
       4,
       {"  " + std::string(40, 'w'), "    " + std::string(10, 'w')}},
      // No more than half a row of indentation, so that every row takes something.
      {x40 + " " + x40,
       30,
       {x40, std::string(21, ' ') + std::string(21, 'x'),
        std::string(21, ' ') + std::string(19, 'x')}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapForPane(c.line, c.indent), c.rows) << '"' << c.line << '"';
    for (const std::string& row : WrapForPane(c.line, c.indent))
      EXPECT_LE(row.size(), kClientPaneWidth) << row;
  }
}

TEST(Text, CutForClientKeepsWhatFits) {
  for (const std::string& line :
       {std::string(), std::string("Told bob."), std::string(kClientLineLength, 'x')}) {
    EXPECT_EQ(CutForClient(line), Strings{line});
  }
}

TEST(Text, CutForClientCutsAtABlankInTheSecondHalf) {
  const std::string head(150, 'a');
  const std::string tail(50, 'b');
  const Strings pieces = CutForClient(head + " " + tail);
  EXPECT_EQ(pieces, (Strings{head, std::string(kContinuation) + tail}));
  ExpectClientPieces(pieces);
}

TEST(Text, CutForClientCutsHardWithoutAUsefulBlank) {
  // A blank in the first half of the piece would leave too short a piece: the cut is hard.
  const std::string early = std::string(10, 'a') + " " + std::string(300, 'b');
  const Strings pieces = CutForClient(early);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), kClientLineLength);
  EXPECT_EQ(pieces[0] + pieces[1].substr(kContinuation.size()), early);
  ExpectClientPieces(pieces);

  // 179 characters, then 175 after each marker: 500 makes two full pieces and 146 left.
  const std::string solid(500, 'z');
  const Strings solid_pieces = CutForClient(solid);
  ASSERT_EQ(solid_pieces.size(), 3u);
  EXPECT_EQ(solid_pieces[1].size(), kClientLineLength);
  EXPECT_EQ(solid_pieces[2].size(), kContinuation.size() + 146);
  std::string joined = solid_pieces[0];
  for (size_t i = 1; i < solid_pieces.size(); ++i)
    joined += solid_pieces[i].substr(kContinuation.size());
  EXPECT_EQ(joined, solid);
  ExpectClientPieces(solid_pieces);
}

// A fake game line placed where a client cutting at its line length would begin a new line
// stays inside a piece that the client shows as text.
TEST(Text, CutForClientNeverStartsAPieceWithAGameLine) {
  const std::string fake = "Game 1 alice - bob 1 H2-E2 1 1";
  for (size_t at = 150; at <= 185; ++at) {
    for (const char* blanks : {"", " ", "  "}) {
      const Strings pieces = CutForClient(std::string(at, 'x') + blanks + fake);
      ExpectClientPieces(pieces);
      for (const std::string& piece : pieces)
        EXPECT_EQ(ReadServerLine(piece.c_str()).form, LineForm::kText) << piece;
    }
  }
}

}  // namespace
}  // namespace qsrv
