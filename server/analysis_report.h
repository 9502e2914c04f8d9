// The report of a game's analysis: for each move its WXF and coordinate text, the evaluation
// after it from red's side, a mark for a move that loses against the engine's best (with that
// move), and each side's average loss and marks, under a heading that names the engine that
// made it; and the analysis as it is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/rules/position.h"

namespace qsrv {

// What the engine found in one position of the game: its score for the side to move there,
// in hundredths of a pawn (or a mate), and the move it would play (null when there is none).
struct Verdict {
  int score = 0;
  Move best;
  bool operator==(const Verdict&) const = default;
};

// The losses, in hundredths of a pawn, from which a move is marked.
constexpr int kInaccuracyLoss = 50;  // "?!"
constexpr int kMistakeLoss = 100;    // "?"
constexpr int kBlunderLoss = 300;    // "??"

// The report's lines after its first are indented by this much in the client's pane.
constexpr size_t kReportIndent = 4;

// "Analysis of game 3, alice - bob, by the built-in engine at 250 ms a position, page 1 of
// 2:". engine: empty for the built-in engine, else the outside engine's name, shown in
// printable ASCII and no longer than a row of the pane holds after the indent; position_ms 0:
// the time is not known.
std::string ReportHeading(std::string_view game, std::string_view red, std::string_view black,
                          std::string_view engine, int64_t position_ms, int page, int pages);

// One verdict for each position of the game, the initial one first and the final one last.
std::string AnalysisText(const std::vector<Verdict>& verdicts);
// Nullopt unless the text is as AnalysisText writes it, for a game of `plies` moves.
std::optional<std::vector<Verdict>> VerdictsFromText(std::string_view text, size_t plies);

// "+1.3", "-0.4", "mate in 3" (red mates), "mated in 2" (black mates), from red's side; the
// score is for `to_move`.
std::string EvaluationText(int score, Side to_move);

// How much the move played at ply i loses against the best there, for its mover.
int LossOf(const std::vector<Move>& moves, const std::vector<Verdict>& verdicts, size_t ply);
std::string_view MarkFor(int loss);

// A line for each move, at most 42 columns: "12... H8+7 H9-G7 -0.2 ?! best H2+3".
std::vector<std::string> MoveLines(const std::vector<Move>& moves,
                                   const std::vector<Verdict>& verdicts);
// A line for each side, its average loss and its marks: "Red NAME: loss 0.4, ?! 2, ? 1, ?? 0".
std::vector<std::string> SummaryLines(const std::vector<Move>& moves,
                                      const std::vector<Verdict>& verdicts, std::string_view red,
                                      std::string_view black);

}  // namespace qsrv
