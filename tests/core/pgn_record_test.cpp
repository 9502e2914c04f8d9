// The PGN record of a followed game: its tags and numbered moves, and the result and move texts
// it is made from.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/pgn_log.h"

namespace {

TEST(PgnRecord, TagsThenNumberedMovesThenTheResult) {
  const core::PgnGame g{"2026.12.23", "alice", "bo\"b\\", 1650, 1720, {"h2e2", "h9g7", "h0g2"}};
  EXPECT_EQ(core::PgnRecord(g, "1-0"),
            "[Event \"xjclient\"]\n"
            "[Date \"2026.12.23\"]\n"
            "[Red \"alice\"]\n"
            "[Black \"bo\\\"b\\\\\"]\n"
            "[RedElo \"1650\"]\n"
            "[BlackElo \"1720\"]\n"
            "[Result \"1-0\"]\n"
            "[Format \"ICCS\"]\n"
            "\n"
            "1. h2e2 h9g7 2. h0g2 1-0\n"
            "\n");
  // No moves: the result alone.
  EXPECT_TRUE(core::PgnRecord({}, "*").ends_with("]\n\n*\n\n"));
}

TEST(PgnRecord, ResultsAndMoveTexts) {
  // The opening word must match whole and in its case: "Reds win" and "Bothered" only begin like a
  // result line, and "red wins" is lower case, so all three give "*".
  const struct {
    const char* line;
    const char* result;
  } results[] = {
      {"Red wins by checkmate.", "1-0"},
      {"Black wins by resignation.", "0-1"},
      {"Both agree to a draw.", "1/2-1/2"},
      {"Both draw by repetition.", "1/2-1/2"},
      {"Reds win", "*"},
      {"Bothered", "*"},
      {"", "*"},
      {"red wins", "*"},
  };
  for (const auto& r : results) EXPECT_EQ(core::PgnResult(r.line), r.result) << r.line;
  const struct {
    const char* text;
    const char* iccs;  // nullptr: no move
  } moves[] = {
      {"H2-E2", "h2e2"},  {"H2xE2", "h2e2"}, {"A0-A9", "a0a9"},  {"undo", nullptr},
      {"J2-E2", nullptr}, {"H2-E", nullptr}, {"h2-e2", nullptr}, {"", nullptr},
  };
  for (const auto& m : moves) {
    const std::optional<std::string> iccs = core::IccsMove(m.text);
    EXPECT_EQ(iccs.has_value(), m.iccs != nullptr) << m.text;
    // EXPECT_EQ above does not stop the test, so a mismatch gets this far; both sides are checked
    // before an empty optional or a null text could be read.
    if (iccs && m.iccs) {
      EXPECT_EQ(*iccs, m.iccs) << m.text;
    }
  }
}

}  // namespace
