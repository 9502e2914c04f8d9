/*
 * Turns verdicts into text and back. Verdict i belongs to the position before move i, scored for
 * the side to move there, so a game of n moves needs n + 1 verdicts. LossOf compares neighbouring
 * verdicts to price a move, MarkFor grades that price, and MoveLines and SummaryLines both build
 * on the two, so their marks agree. AnalysisText writes the form that is kept, and
 * VerdictsFromText reads it back and checks it.
 */
#include "server/analysis_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "server/engine/search.h"
#include "server/lines.h"
#include "server/rules/notation.h"
#include "server/rules/wxf.h"

namespace qsrv {
namespace {

// Scores past this are mates; the search counts them down from kMateScore by plies.
constexpr int kMateZone = kMateScore - 500;
// A mate counts as this much lost or won, so that one missed mate does not drown a side's
// average.
constexpr int kMostCounted = 1000;

int Counted(int score) {
  return std::clamp(score, -kMostCounted, kMostCounted);
}

// Scores are in hundredths of a pawn: 130 gives "1.3" and -270 gives "-2.7".
std::string Pawns(int hundredths) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", hundredths / 100.0);
  return text;
}

// An engine's name as the pane can show it within a row: only printable ASCII, and cut to
// the room a row has after the indent, so that the wrapping never splits a word of it.
std::string PaneName(std::string_view name) {
  std::string shown;
  for (char c : name)
    if (c >= 0x20 && c < 0x7f) shown += c;
  // Trimmed before the cut, so that leading blanks do not use up the room, and again after it, as
  // the cut may fall just behind a space.
  shown = std::string(base::Trim(shown));
  shown.resize(std::min(shown.size(), kClientPaneWidth - kReportIndent));
  return std::string(base::Trim(shown));
}

}  // namespace

std::string ReportHeading(std::string_view game, std::string_view red, std::string_view black,
                          std::string_view engine, int64_t position_ms, int page, int pages) {
  std::string by = "the built-in engine";
  if (!engine.empty()) {
    // An outside engine whose name has nothing printable is still told apart from the built-in
    // one, which is marked by an empty `engine`.
    const std::string name = PaneName(engine);
    by = name.empty() ? "an outside engine" : "the outside engine " + name;
  }
  const std::string time =
      position_ms > 0 ? " at " + std::to_string(position_ms) + " ms a position" : "";
  return "Analysis of " + std::string(game) + ", " + std::string(red) + " - " + std::string(black) +
         ", by " + by + time + ", page " + std::to_string(page) + " of " + std::to_string(pages) +
         ":";
}

// Words of score, colon and best move, parted by spaces, with "-" where there was no move to find:
// "30:-" is a score of 30 without a move.
std::string AnalysisText(const std::vector<Verdict>& verdicts) {
  std::string text;
  for (const Verdict& v : verdicts) {
    if (!text.empty()) text += ' ';
    text += std::to_string(v.score) + ':' + (v.best.IsNull() ? "-" : MoveText(v.best));
  }
  return text;
}

// For a game of one ply two words are needed, so "30:- -15:-" is accepted and "30:-" alone is not.
// One bad word refuses the whole text.
std::optional<std::vector<Verdict>> VerdictsFromText(std::string_view text, size_t plies) {
  std::vector<Verdict> verdicts;
  for (const std::string& word : base::Words(text)) {
    const size_t colon = word.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    char* end = nullptr;
    const long score = std::strtol(word.c_str(), &end, 10);
    // The number must end exactly at the colon, which refuses words such as "12x:-"; the range
    // check comes before the narrowing to int.
    if (end != word.c_str() + colon || std::labs(score) > kMateScore) return std::nullopt;
    Verdict v{static_cast<int>(score), {}};
    const std::string_view best = std::string_view(word).substr(colon + 1);
    if (best != "-") {
      const auto move = ParseMoveText(best);
      if (!move) return std::nullopt;
      v.best = *move;
    }
    verdicts.push_back(v);
  }
  if (verdicts.size() != plies + 1) return std::nullopt;
  return verdicts;
}

// The score is given for the side to move and shown from Red's view, so 130 with Black to move
// reads "-1.3".
std::string EvaluationText(int score, Side to_move) {
  const int red = to_move == Side::kRed ? score : -score;
  if (std::abs(red) > kMateZone) {
    // Plies are rounded up to moves: a score 3 plies short of kMateScore gives (3 + 1) / 2, "mate
    // in 2". At 0 plies the mate is on the board and no number is added.
    const int plies = kMateScore - std::abs(red);
    const std::string who = red > 0 ? "mate" : "mated";
    return plies == 0 ? who : who + " in " + std::to_string((plies + 1) / 2);
  }
  return (red > 0 ? "+" : "") + Pawns(red);
}

// Needs verdicts[ply + 1], so `ply` must be below the number of moves. The engine's own choice
// costs nothing, even if the next search scores it lower.
int LossOf(const std::vector<Move>& moves, const std::vector<Verdict>& verdicts, size_t ply) {
  if (moves[ply] == verdicts[ply].best) return 0;
  // The best for the mover against what the move left: the next score is the opponent's.
  return std::max(0, Counted(verdicts[ply].score) + Counted(verdicts[ply + 1].score));
}

std::string_view MarkFor(int loss) {
  // Tested from the largest threshold down, so that a loss gets the gravest mark it reaches; below
  // them all the mark is empty.
  if (loss >= kBlunderLoss) return "??";
  if (loss >= kMistakeLoss) return "?";
  if (loss >= kInaccuracyLoss) return "?!";
  return {};
}

std::vector<std::string> MoveLines(const std::vector<Move>& moves,
                                   const std::vector<Verdict>& verdicts) {
  std::vector<std::string> lines;
  Position pos = Position::Initial();
  for (size_t i = 0; i < moves.size(); ++i) {
    const Side mover = pos.ToMove();
    // Two plies share a number: index 4 gives "3. " for Red and index 5 gives "3... " for Black.
    std::string line = std::to_string(i / 2 + 1) + (mover == Side::kRed ? ". " : "... ") +
                       WxfText(pos, moves[i]) + " " + MoveText(moves[i]);
    const std::string_view mark = MarkFor(LossOf(moves, verdicts, i));
    // Written before the move is made, because the notation of the best move is read from the
    // position in which it could be played.
    const std::string best = mark.empty() ? "" : WxfText(pos, verdicts[i].best);
    UndoInfo undo;
    pos.Make(moves[i], undo);
    // The evaluation is that of the position after the move, where the other side is to move.
    line += " " + EvaluationText(verdicts[i + 1].score, Other(mover));
    if (!mark.empty()) line += " " + std::string(mark) + " best " + best;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> SummaryLines(const std::vector<Move>& moves,
                                      const std::vector<Verdict>& verdicts, std::string_view red,
                                      std::string_view black) {
  std::vector<std::string> lines;
  for (const size_t side : {size_t{0}, size_t{1}}) {
    int total = 0;
    int count = 0;
    std::array<int, 3> marks{};  // ?!, ?, ??
    // Red has the even plies and Black the odd ones, so each side steps by two from its own first
    // move.
    for (size_t i = side; i < moves.size(); i += 2) {
      const int loss = LossOf(moves, verdicts, i);
      total += loss;
      ++count;
      const std::string_view mark = MarkFor(loss);
      if (mark == "?!") ++marks[0];
      if (mark == "?") ++marks[1];
      if (mark == "??") ++marks[2];
    }
    const std::string who = side == 0 ? "Red " + std::string(red) : "Black " + std::string(black);
    // The average is a whole number of hundredths: a total of 250 over 3 moves gives 83, shown as
    // "0.8". A side without moves shows 0.0 instead of dividing by zero.
    lines.push_back(who + ": loss " + Pawns(count ? total / count : 0) + ", ?! " +
                    std::to_string(marks[0]) + ", ? " + std::to_string(marks[1]) + ", ?? " +
                    std::to_string(marks[2]));
  }
  return lines;
}

}  // namespace qsrv
