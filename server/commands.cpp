/*
 * Holds the table of commands and runs what users type against it. RunCommand tries a line as a
 * move first, then looks its first word up with FindCommand and hands the remaining words and text
 * to the handler in that row. HelpLines walks the same table, so a new row is both runnable and
 * listed without further code. Help and Quit are carried out here; the other handlers come from
 * the included headers.
 */
#include "server/commands.h"

#include <array>
#include <cassert>

#include "base/text.h"
#include "server/analysis_commands.h"
#include "server/consent_commands.h"
#include "server/info_commands.h"
#include "server/login.h"
#include "server/order_commands.h"
#include "server/play_commands.h"
#include "server/records.h"
#include "server/rules/notation.h"
#include "server/seek_commands.h"
#include "server/server_games.h"
#include "server/store/rating.h"
#include "server/text.h"
#include "server/watch_commands.h"

namespace qsrv {
namespace {

// Without arguments the list depends on the user's mode and the server's rules. The one topic is
// "rating", in any case; "help play" or a second argument gets the usage line instead.
void Help(ServerCore& core, User& user, const CommandCall& call) {
  if (call.args.empty()) {
    for (const std::string& line : HelpLines(user.mode, core.options.rules)) Send(user, line);
    return;
  }
  if (call.args.size() > 1 || base::Lower(call.args[0]) != "rating") {
    Send(user, UsageLine(call.command));
    return;
  }
  for (const std::string& line : RatingRules()) SendListed(user, line, 0);
}

void Quit(ServerCore& core, User& user, const CommandCall&) {
  // Leaving on purpose gives the game up; only a dropped line waits for its player.
  if (LiveGame* game = core.FindGame(user.playing)) {
    // The result has to be set before FinishGame is given the game. Other turns the quitter's side
    // round, so when red quits the win is black's.
    game->play.End(WinFor(Other(game->PlayerSide(user)), EndReason::kForfeit), core.now());
    FinishGame(core, *game);
  }
  // The farewell has to be sent before the connection is closed.
  Send(user, "Goodbye, " + user.name + ".");
  Close(user);
}

// A row's span only points at its aliases, so they need an array of their own that lives as long
// as the table.
constexpr std::string_view kObserveAliases[] = {"ob"};

// In the order the help lists them.
constexpr std::array kCommands = {
    Command{"who", {}, "who", "the users here", Who},
    Command{"games", {}, "games", "the games in progress", Games},
    Command{"play",
            {},
            "play [red|black] [LEVEL]",
            "the engine at LEVEL 1 to 5 (red and 2 by default)",
            Play},
    Command{"match",
            {},
            "match NAME [MINUTES [INCREMENT]]",
            "challenge NAME (30 and 10 by default)",
            Match},
    Command{"seek",
            {},
            "seek [MINUTES [INCREMENT]] [casual]",
            "offer anyone a game, rated unless casual",
            SeekCommand},
    Command{"sought", {}, "sought", "the games offered to anyone", Sought},
    Command{"accept", {}, "accept NAME|N", "take the challenge of NAME, or seek N", AcceptOffer},
    Command{"decline", {}, "decline NAME", "turn down the challenge of NAME", Decline},
    Command{"rematch", {}, "rematch", "your last opponent again, colours reversed", Rematch},
    Command{"undo", {}, "undo", "take back your last move against the engine", Undo},
    Command{
        "takeback", {}, "takeback", "ask or agree to take back a move against a user", Takeback},
    Command{"abort", {}, "abort", "end the game without a result or rating", Abort},
    Command{"resign", {}, "resign", "give up your game", Resign},
    Command{"draw", {}, "draw", "offer or accept a draw", Draw},
    Command{"claim", {}, "claim", "win a game whose other player has left", Claim},
    Command{"resume", {}, "resume [NAME]", "go on with your adjourned game (with NAME)", Resume},
    Command{"observe", kObserveAliases, "observe N", "watch game N, or stop watching it", Observe},
    Command{"allobservers", {}, "allobservers [N]", "who observes game N, or yours", AllObservers},
    Command{"stored", {}, "stored [PAGE]", "the stored games, 20 a page", Stored},
    Command{"look", {}, "look N", "stored game N, move by move", Look},
    Command{"analyze",
            {},
            "analyze [N [PAGE]]",
            "the engine's view of stored game N, or your last",
            Analyze},
    Command{"set",
            {},
            "set client|verbose|seeks on|off",
            "a client's prompt, or none; news of seeks",
            Set},
    Command{"tell", {}, "tell NAME TEXT", "send TEXT to NAME", Tell},
    Command{"kibitz", {}, "kibitz TEXT", "to the players and observers of your game", Kibitz},
    Command{"whisper", {}, "whisper TEXT", "to the observers of your game only", Whisper},
    Command{"shout", {}, "shout TEXT", "to everyone here", Shout},
    Command{"finger", {}, "finger [NAME]", "the rating, score and last visit of NAME", Finger},
    Command{"history", {}, "history [NAME]", "the last 10 games of NAME", History},
    Command{"ignore", {}, "ignore [NAME]", "hear no tells, challenges or kibitzes of NAME", Ignore},
    Command{"unignore", {}, "unignore NAME", "hear NAME again", Unignore},
    Command{"password", {}, "password NEW", "register your name, or change its password", Password},
    Command{"announce", {}, "announce TEXT", "to everyone (administrators)", Announce},
    Command{"kick", {}, "kick NAME", "disconnect NAME (administrators)", Kick},
    Command{"ban", {}, "ban NAME", "keep a registered NAME out (administrators)", Ban},
    Command{"unban", {}, "unban NAME", "let NAME in again (administrators)", Unban},
    Command{"mute", {}, "mute NAME", "silence NAME (administrators)", Mute},
    Command{"unmute", {}, "unmute NAME", "let NAME speak again (administrators)", Unmute},
    Command{"help", {}, "help [rating]", "these lines, or how ratings work", Help},
    Command{"quit", {}, "quit", "leave the server", Quit},
};

// Moves are typed without a command word, so they are not in the table.
constexpr std::string_view kMoveUsage = "H2-E2";
constexpr std::string_view kMoveHelp = "a move in your game (h2e2 and H2xE2 as well)";

// Where the help lines' explanations start, unless the usage is longer.
constexpr size_t kHelpColumn = 28;
// Where the further rows of an entry start in the client's pane, past the usages.
constexpr size_t kHelpIndent = 4;

// Two blanks at least between the usage and the explanation.
std::string HelpLine(std::string_view usage, std::string_view help, size_t column) {
  // The line is padded to the column, or to two blanks past a longer usage. "who" takes 5
  // characters with its indent and is filled to 28; the usage of "match" takes 34, so its
  // explanation starts after 36. A column of 0 leaves just the two blanks.
  std::string line = "  " + std::string(usage);
  line.resize(std::max(column, line.size() + 2), ' ');
  return line + std::string(help);
}

// Only the typed word is lowered, so names and aliases in the table must be written in lower case.
// The pointer returned is into the constant table and stays valid; null means no row matched.
const Command* FindCommand(std::string_view word) {
  const std::string lower = base::Lower(word);
  for (const Command& command : kCommands) {
    if (command.name == lower) return &command;
    for (std::string_view alias : command.aliases)
      if (alias == lower) return &command;
  }
  return nullptr;
}

}  // namespace

std::span<const Command> Commands() {
  return kCommands;
}

void RunCommand(ServerCore& core, User& user, std::string_view line) {
  // The code below relies on both conditions: an empty line would have no words[0], and a leading
  // blank would shift the cut that makes `rest`. Where asserts are compiled out, the caller alone
  // upholds this.
  assert(!line.empty() && line == base::Trim(line));
  // Counted before the line is understood, so moves and unknown commands count as well.
  ++user.lines_run;
  // Moves come first, so a command whose name could be read as a move would never be reached.
  if (const auto move = ParseMoveText(line)) {
    UserMove(core, user, *move, line);
    return;
  }
  std::vector<std::string> words = base::Words(line);
  const Command* command = FindCommand(words[0]);
  if (!command) {
    Send(user, "Unknown command: " + words[0] + ". Type \"help\" for the commands.");
    return;
  }
  // Cut from the line itself rather than joined from the words, so the blanks inside a message
  // stay as typed: "tell ann a  b" leaves "ann a  b". It needs the length of words[0], so it comes
  // before the erase, and it is a view that lasts only as long as the line.
  const std::string_view rest = base::Trim(line.substr(words[0].size()));
  words.erase(words.begin());
  command->handler(core, user, CommandCall{*command, std::move(words), rest});
}

// The numbers are taken from the constants, so the text follows when one of them changes. Each
// string is one entry, which Help sends on its own.
std::vector<std::string> RatingRules() {
  return {"Ratings are Elo, from " + std::to_string(kUserRating) +
              ", and change after each rated game: one between two registered names that was "
              "not made casual and was not aborted.",
          "A rating is provisional, shown with a P, for its first " +
              std::to_string(kProvisionalGames) +
              " rated games, and moves with K = " + std::to_string(kProvisionalK) +
              " meanwhile; then with K = " + std::to_string(kEloK) + "."};
}

std::vector<std::string> HelpLines(Mode mode, const GameRules& rules) {
  std::vector<std::string> lines = {"Commands:"};
  // Adds one entry in the form the mode calls for: a single line with the explanation in its
  // column, or one or more rows for the pane.
  const auto add = [&](std::string_view usage, std::string_view help) {
    if (mode != Mode::kClient) {
      lines.push_back(HelpLine(usage, help, kHelpColumn));
      return;
    }
    // The pane has no room for a column: the explanation follows the usage, and the entry's
    // further rows stand indented under it. When the entry takes more than a row anyway, the
    // explanation starts a row of its own, if that takes no more rows.
    std::vector<std::string> rows = WrapForPane(HelpLine(usage, help, 0), kHelpIndent);
    std::vector<std::string> apart =
        WrapForPane(std::string(kHelpIndent, ' ') + std::string(help), kHelpIndent);
    // The usage row is added before the counts are compared, so both layouts are weighed by their
    // full height. If the joined entry wraps to 3 rows and the explanation alone to 2, both come
    // to 3 and the separate layout wins; an entry that fits in one row is left as it is.
    apart.insert(apart.begin(), "  " + std::string(usage));
    if (rows.size() > 1 && apart.size() <= rows.size()) rows = std::move(apart);
    lines.insert(lines.end(), rows.begin(), rows.end());
  };
  add(kMoveUsage, kMoveHelp);
  for (const Command& command : kCommands) {
    // Each other name is shown the way it is typed: in place of the name, the rest the same.
    std::string usage(command.usage);
    // Cutting the name's length off the usage works only because each usage starts with its name.
    // For "observe N" with the alias "ob" this gives "observe N, ob N".
    for (std::string_view alias : command.aliases)
      usage += ", " + std::string(alias) + std::string(command.usage.substr(command.name.size()));
    add(usage, command.help);
  }
  // A move_limit of 0 means there is no limit; this text is then made but not used.
  const std::string limit = std::to_string(rules.move_limit);
  for (const std::string& line :
       {std::string(rules.repetition == RepetitionRule::kAsian
                        ? "Repetitions: perpetual check loses, else perpetual chase; else a draw."
                        : "Repetitions: perpetual check loses; else a draw."),
        rules.move_limit ? "Move limit: " + limit + " moves a side without a capture draw."
                         : std::string("Move limit: none.")}) {
    if (mode != Mode::kClient) {
      lines.push_back(line);
      continue;
    }
    // These rules are plain sentences with no usage part, so they are wrapped as they stand, with
    // only their further rows indented.
    const std::vector<std::string> rows = WrapForPane(line, kHelpIndent);
    lines.insert(lines.end(), rows.begin(), rows.end());
  }
  return lines;
}

}  // namespace qsrv
