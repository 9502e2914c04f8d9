#include "server/consent_commands.h"

#include "server/club_games.h"
#include "server/game_record.h"
#include "server/play_commands.h"
#include "server/server_games.h"

namespace qsrv {
namespace {

// The result line's text: it must start with a capital R or B to be read as a result, and with
// none of "Red", "Black" or "Both", which the client's game log takes for a score.
constexpr std::string_view kAbortedResult = "Broken off: no result.";

// The game between users that the user plays, with its side; none, after telling the user so.
LiveGame* GameWithPerson(ServerCore& core, User& user, std::string_view what) {
  LiveGame* game = GameInPlay(core, user);
  if (game && game->opponent != Opponent::kUser) {
    Send(user, "You can " + std::string(what) + " only in a game against another user.");
    return nullptr;
  }
  return game;
}

bool Standing(const std::optional<LiveGame::Request>& request, const LiveGame& game, Side side) {
  return request && request->side == side && request->plies == game.play.Moves().size();
}

// How many plies take back the side's last move: its own, and the reply to it if there is one.
size_t PliesOfLastMove(const LiveGame& game, Side side) {
  const size_t made = game.play.Moves().size();
  const size_t plies = game.play.ToMove() == side ? 2 : 1;
  return made >= plies ? plies : 0;
}

void AbortGame(ServerCore& core, LiveGame& game, std::string_view why) {
  core.Broadcast(game, why);
  core.Broadcast(game, ResultLine(game.header, kAbortedResult));
  // Without moves the record is forgotten, and no rating changes.
  if (game.record_id)
    SaveGameEnd(core, game,
                [id = game.record_id](Database& db) { return db.Finish(id, {}, "", "", {}); });
  DropGame(core, game);
}

// Asks the opponent, unless the user has asked already.
void Ask(ServerCore& core, User& user, LiveGame& game, std::optional<LiveGame::Request>& request,
         std::string_view asking, std::string_view command) {
  const Side mine = game.PlayerSide(user);
  const Side theirs = Other(mine);
  if (Standing(request, game, mine)) {
    Send(user, "You have asked already; " +
                   (theirs == Side::kRed ? game.header.red : game.header.black) +
                   " has not answered.");
    return;
  }
  request = LiveGame::Request{mine, game.play.Moves().size()};
  if (User* other = core.Find(game.UserOf(theirs)))
    Send(*other, user.name + " asks to " + std::string(asking) + "; type \"" +
                     std::string(command) + "\" to agree" +
                     (command == "takeback" ? ", or move to refuse." : "."));
  Send(user, "You ask to " + std::string(asking) + ".");
}

}  // namespace

void Takeback(ServerCore& core, User& user, const CommandCall&) {
  LiveGame* game = GameWithPerson(core, user, "ask for a takeback");
  if (!game) return;
  if (game->absence) {
    Send(user, "The game waits for " + game->absence->name + " to come back.");
    return;
  }
  const Side mine = game->PlayerSide(user);
  if (Standing(game->takeback_request, *game, Other(mine))) {
    const size_t plies = PliesOfLastMove(*game, Other(mine));
    game->takeback_request.reset();
    game->draw_offer.reset();
    TakeBackPlies(core, *game, plies, true);
    return;
  }
  if (!PliesOfLastMove(*game, mine)) {
    Send(user, "There is no move of yours to take back.");
    return;
  }
  Ask(core, user, *game, game->takeback_request, "take back a move", "takeback");
}

void Abort(ServerCore& core, User& user, const CommandCall&) {
  LiveGame* game = GameWithPerson(core, user, "abort");
  if (!game) return;
  const Side mine = game->PlayerSide(user);
  if (game->play.Moves().size() < kAbortAloneBefore) {
    AbortGame(core, *game, user.name + " aborts the game: no result, no rating change.");
    return;
  }
  if (Standing(game->abort_request, *game, Other(mine))) {
    AbortGame(core, *game,
              user.name + " agrees: the game is aborted, no result, no rating change.");
    return;
  }
  Ask(core, user, *game, game->abort_request, "abort the game", "abort");
}

}  // namespace qsrv
