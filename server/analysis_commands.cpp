/*
 * Runs an analysis as a chain of single searches. Analyze finds the stored game and either sends a
 * kept report or creates the user's entry in core.analyses and starts the first search.
 * TakeAnalysisResult matches a result to its entry by ticket, appends a verdict, plays the next
 * move and starts another search, until there is one verdict more than there are moves. The report
 * is then kept and sent, and the entry erased. StopAnalysis cancels the chain early.
 */
#include "server/analysis_commands.h"

#include <algorithm>

#include "server/stored_games.h"
#include "server/text.h"

namespace qsrv {
namespace {

std::string GameWord(int number) {
  return "game " + std::to_string(number);
}

// Sends heading, summary and one page of moves; the summary covers the whole game on whichever
// page is asked for.
void SendReport(User& user, int number, const StoredGame& game,
                const std::vector<Verdict>& verdicts, const KeptAnalysis& made, int page) {
  const int plies = static_cast<int>(game.moves.size());
  // Rounded up, and at least 1 for a game with no moves: 45 plies at 20 a page give (45 + 19) / 20
  // = 3 pages. Page 3 starts at ply index 40 and stops at 44.
  const int pages = std::max(1, (plies + kAnalysisPerPage - 1) / kAnalysisPerPage);
  page = std::clamp(page, 1, pages);
  SendListed(user,
             ReportHeading(GameWord(number), game.red, game.black, made.engine, made.position_ms,
                           page, pages),
             kReportIndent);
  for (const std::string& line : SummaryLines(game.moves, verdicts, game.red, game.black))
    SendListed(user, "  " + line, kReportIndent);
  const std::vector<std::string> lines = MoveLines(game.moves, verdicts);
  const int first = (page - 1) * kAnalysisPerPage;
  for (int i = first; i < std::min(plies, first + kAnalysisPerPage); ++i)
    SendListed(user, lines[i], kReportIndent);
  if (page < pages)
    Send(user, "Type \"analyze " + std::to_string(number) + " " + std::to_string(page + 1) +
                   "\" for the next page.");
}

// A game with a record id has its analysis in the database. Others are looked up in memory by
// their index among the collected games, so `index` must be valid for them.
std::optional<KeptAnalysis> KeptAnalysisOf(ServerCore& core, const StoredGame& game, int index) {
  if (game.record_id) return core.Read().FindAnalysis(game.record_id);
  const auto it = core.collected_analyses.find(index);
  if (it == core.collected_analyses.end()) return std::nullopt;
  return it->second;
}

// From the game's first position, with no verdicts yet.
void FromTheStart(Analysis& analysis) {
  analysis.verdicts.clear();
  analysis.pos = Position::Initial();
  analysis.history = {{analysis.pos.Hash(), false, Move{}}};
}

void StartNextSearch(ServerCore& core, User& user, Analysis& analysis) {
  // A fresh ticket for each search, so that a result is matched to the search now awaited.
  analysis.ticket = core.next_ticket++;
  const size_t done = analysis.verdicts.size();
  // With n verdicts done, the first n moves are those that lead to analysis.pos; position, history
  // and moves must stay in step.
  const std::vector<Move> moves(analysis.game.moves.begin(), analysis.game.moves.begin() + done);
  // A position with no move to find is scored by the built-in engine at once: an outside one
  // has no move to answer with there.
  const bool outside = analysis.outside && analysis.pos.HasLegalMove();
  core.engine.Start(analysis.ticket,
                    {analysis.pos, analysis.history, moves, core.options.analysis_ms, outside,
                     user.address, user.id, core.options.rules.repetition, true});
}

// Why the outside engine's answer cannot be a verdict of the analysis, if it cannot.
std::optional<std::string> OutsideFailure(const Analysis& analysis, const EngineResult& result) {
  if (!analysis.outside) return std::nullopt;
  if (!result.outside_failure.empty()) return result.outside_failure;
  if (result.outside && !result.scored) return "gave no score";
  return std::nullopt;
}

}  // namespace

// A kept report is looked for before the check for a running analysis, so a user can read finished
// reports while another game is being analysed.
void Analyze(ServerCore& core, User& user, const CommandCall& call) {
  const int count = CountStored(core);
  if (user.playing || user.observing) {
    Send(user, "No analysis while you play or watch a game.");
    return;
  }
  std::optional<int> number;
  if (call.args.empty()) {
    const auto offset = core.Read().LastFinishedOffsetOf(user.name);
    if (!offset) {
      Send(user, "You have no finished game to analyse; type \"analyze N\" for stored game N.");
      return;
    }
    // Collected games are numbered first, then the database's. With 100 collected games and offset
    // 3 the number is 100 + 3 + 1 = 104.
    number = static_cast<int>(core.collected) + *offset + 1;
  } else {
    number = ParseInt(call.First(), 1, count);
  }
  std::optional<int> page = 1;
  // The upper limit only bounds the input; SendReport brings the page down to the last one the
  // game has.
  if (call.args.size() == 2) page = ParseInt(call.args[1], 1, 1000);
  if (!number || !page || call.args.size() > 2) {
    Send(user, UsageLine(call.command, ", with N a stored game from 1 to " + std::to_string(count) +
                                           " (see \"stored\")."));
    return;
  }
  std::vector<StoredGame> games = StoredGames(core, *number - 1, 1);
  if (games.empty()) return;
  StoredGame& game = games.front();
  // -1 marks a game from the database, whose analysis is kept under its record id instead.
  const int index = *number - 1 < static_cast<int>(core.collected) ? *number - 1 : -1;
  if (const auto kept = KeptAnalysisOf(core, game, index)) {
    // Kept text that does not parse, or does not have one verdict more than the game has moves, is
    // passed over and the analysis made anew.
    if (const auto verdicts = VerdictsFromText(kept->verdicts, game.moves.size())) {
      SendReport(user, *number, game, *verdicts, *kept, *page);
      return;
    }
  }
  if (const auto running = core.analyses.find(user.id); running != core.analyses.end()) {
    const Analysis& analysis = running->second;
    Send(user, "Your analysis of " + GameWord(analysis.number) +
                   " is still running: " + std::to_string(analysis.verdicts.size()) + " of " +
                   std::to_string(analysis.game.moves.size() + 1) + " positions.");
    return;
  }
  Analysis& analysis = core.analyses[user.id];
  analysis.number = *number;
  analysis.game = std::move(game);
  analysis.collected_index = index;
  analysis.page = *page;
  // Settled once for the whole analysis; TakeAnalysisResult turns it off if the outside engine
  // fails.
  analysis.outside = core.engine.HasOutsideEngine();
  FromTheStart(analysis);
  analysis.progress_ms = core.now();
  Send(user, "Analysing " + GameWord(*number) + ": " +
                 std::to_string(analysis.game.moves.size() + 1) +
                 " positions; the report follows when it is done.");
  StartNextSearch(core, user, analysis);
}

bool TakeAnalysisResult(ServerCore& core, const EngineResult& result) {
  const auto it = std::find_if(core.analyses.begin(), core.analyses.end(), [&](const auto& entry) {
    return entry.second.ticket == result.ticket;
  });
  if (it == core.analyses.end()) return false;
  Analysis& analysis = it->second;
  User* user = core.Find(it->first);
  // The ticket was an analysis's even though its user has gone, so the result still counts as
  // taken.
  if (!user) {
    core.analyses.erase(it);
    return true;
  }
  // The search is over: with the ticket at 0, StopAnalysis has nothing to cancel until the next
  // one starts.
  analysis.ticket = 0;
  if (const auto failure = OutsideFailure(analysis, result)) {
    // Scores of two engines are not on one scale: the built-in engine makes all of them.
    Send(*user, "The engine \"" + core.engine.OutsideEngineName() + "\" " + *failure +
                    "; the built-in engine analyses " + GameWord(analysis.number) +
                    " from the start.");
    analysis.outside = false;
    FromTheStart(analysis);
    StartNextSearch(core, *user, analysis);
    return true;
  }
  if (result.outside && analysis.engine.empty())
    analysis.engine =
        result.engine_name.empty() ? core.engine.OutsideEngineName() : result.engine_name;
  analysis.verdicts.push_back({result.score, result.move});
  const size_t done = analysis.verdicts.size();
  const std::vector<Move>& moves = analysis.game.moves;
  // A game of 40 moves has 41 positions to score, the last being the one after the final move.
  if (done == moves.size() + 1) {
    // The first position always has a move to find: an outside engine has given its name.
    const KeptAnalysis made{AnalysisText(analysis.verdicts),
                            analysis.outside ? analysis.engine : std::string(),
                            core.options.analysis_ms};
    // One not kept is made again when asked again; the failed write is counted meanwhile.
    if (analysis.game.record_id)
      core.saves.writer.Queue(
          [id = analysis.game.record_id, made](Database& db) { return db.KeepAnalysis(id, made); });
    else
      core.collected_analyses[analysis.collected_index] = made;
    SendReport(*user, analysis.number, analysis.game, analysis.verdicts, made, analysis.page);
    // Erased last, since `analysis` and `moves` refer into the entry and the report is made from
    // them.
    core.analyses.erase(it);
    return true;
  }
  if (core.now() - analysis.progress_ms >= kAnalysisProgressMs) {
    analysis.progress_ms = core.now();
    Send(*user, "Analysing " + GameWord(analysis.number) + ": " + std::to_string(done) + " of " +
                    std::to_string(moves.size() + 1) + " positions.");
  }
  // The verdict just stored belongs to the position before moves[done - 1]. After the first
  // verdict done is 1, so moves[0] is played and the second position is searched next.
  UndoInfo undo;
  analysis.pos.Make(moves[done - 1], undo);
  // Taken after the move is made, so that hash and check describe the new position.
  analysis.history.push_back({analysis.pos.Hash(), analysis.pos.InCheck(), moves[done - 1]});
  StartNextSearch(core, *user, analysis);
  return true;
}

void StopAnalysis(ServerCore& core, UserId user) {
  const auto it = core.analyses.find(user);
  if (it == core.analyses.end()) return;
  if (it->second.ticket) core.engine.Cancel(it->second.ticket);
  core.analyses.erase(it);
}

}  // namespace qsrv
