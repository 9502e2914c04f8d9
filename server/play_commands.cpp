/*
 * Answers the commands by which users start, play and end games. Each handler goes through its
 * refusals first, sending one answer and returning, and changes state only after the last of them;
 * starting, moving and finishing are then handed to shared functions. user.playing holds the
 * game's number, 0 for none, and GameInPlay turns it into the game. Challenges wait in
 * core.challenges, where Accept and Decline find them by the ids of both users. An adjourned game
 * whose opponent stays away is settled through user.claimable, by Claim as a win or by Draw as a
 * draw, both in EndAbandoned.
 */
#include "server/play_commands.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "server/adjourn.h"
#include "server/challenges.h"
#include "server/club_games.h"
#include "server/engine/search.h"
#include "server/game_record.h"
#include "server/server_games.h"
#include "server/text.h"

namespace qsrv {
namespace {

// The answer when there is no challenge from the name given.
std::string NoChallengeFrom(std::string_view name) {
  // Accept and Decline also come here when no name was typed, hence the "them".
  return "There is no challenge from " + std::string(name.empty() ? "them" : name) + ".";
}

}  // namespace

LiveGame* GameInPlay(ServerCore& core, User& user) {
  LiveGame* game = core.FindGame(user.playing);
  if (!game) Send(user, "You are not playing a game.");
  return game;
}

bool RefuseIfPlaying(User& user) {
  if (!user.playing) return false;
  Send(user, "You are already playing game " + std::to_string(user.playing) + ".");
  return true;
}

void Play(ServerCore& core, User& user, const CommandCall& call) {
  Side user_side = Side::kRed;
  int level = kDefaultLevel;
  // The words may come in any order and a later one replaces an earlier: "3 black" equals "black
  // 3", and "red black" plays black. With no words the user is red at the default level.
  for (const std::string& arg : call.args) {
    const std::string word = base::Lower(arg);
    if (word == "red") {
      user_side = Side::kRed;
    } else if (word == "black") {
      user_side = Side::kBlack;
    } else if (const auto n = ParseInt(word, 1, kEngineLevels)) {
      level = *n;
    } else {
      Send(user, UsageLine(call.command, ", LEVEL 1 to 5."));
      return;
    }
  }
  // Checked after the words, so a mistyped command gets the usage line even from a user in a game.
  if (RefuseIfPlaying(user)) return;
  const auto number = NewGameNumber(core);
  if (!number) {
    Send(user, kNoRoomForAGame);
    return;
  }
  auto game = std::make_unique<LiveGame>(*number, core.options.base_ms, core.options.increment_ms,
                                         core.now());
  game->opponent = Opponent::kEngine;
  game->engine_level = level;
  game->engine_side = Other(user_side);
  const std::string engine_name = "Engine" + std::to_string(level);
  // Levels count from 1 and the table from 0, so level 1 reads entry 0. ParseInt has kept a typed
  // level within 1 to kEngineLevels, which keeps the index inside as long as the table has an
  // entry for each level.
  const int engine_rating = kEngineRating[level - 1];
  // Only the user's side gets a user id; the engine's side has just a name and a rating in the
  // header.
  if (user_side == Side::kRed) {
    game->red_user = user.id;
    game->header.red = user.name;
    game->header.red_rating = user.rating;
    game->header.black = engine_name;
    game->header.black_rating = engine_rating;
  } else {
    game->black_user = user.id;
    game->header.black = user.name;
    game->header.black_rating = user.rating;
    game->header.red = engine_name;
    game->header.red_rating = engine_rating;
  }
  StartGame(core, std::move(game));
}

void Match(ServerCore& core, User& user, const CommandCall& call) {
  const std::vector<std::string>& args = call.args;
  if (args.empty() || args.size() > 3) {
    Send(user, UsageLine(call.command));
    return;
  }
  User* other = core.FindByName(args[0]);
  // Two refusals share this branch: a null pointer means nobody has that name, and a non-null one
  // can here only be the user.
  if (!other || other == &user) {
    Send(user, other ? "You cannot play yourself; \"play\" starts a game against the engine."
                     : "There is no user named " + args[0] + ".");
    return;
  }
  // The words after the name, perhaps none, are the clock terms. Nothing is sent here when they do
  // not parse, so ParseClockTerms must have told the user itself. The playing check is then
  // skipped, which avoids a second answer.
  const auto terms = ParseClockTerms(core, user, std::span(args).subspan(1));
  if (!terms || RefuseIfPlaying(user)) return;
  OfferChallenge(core, user, *other,
                 Challenge{user.id, other->id, terms->base_ms, terms->increment_ms},
                 "challenges you to a game");
}

void Accept(ServerCore& core, User& user, const CommandCall& call) {
  const std::string_view name = call.First();
  User* other = name.empty() ? nullptr : core.FindByName(name);
  // A missing name or unknown user leaves other null; the predicate then matches nothing and the
  // search ends at end().
  const auto it = std::find_if(
      core.challenges.begin(), core.challenges.end(),
      [&](const Challenge& c) { return other && c.from == other->id && c.to == user.id; });
  if (it == core.challenges.end()) {
    Send(user, NoChallengeFrom(name));
    return;
  }
  if (RefuseIfPlaying(user)) return;
  // Safe to follow the pointer: a challenge was found, and the predicate matches only when other
  // is not null.
  if (other->playing) {
    Send(user, other->name + " is playing a game now.");
    return;
  }
  // Copied because starting the game removes challenges from the list, which would leave the
  // iterator and anything read through it invalid.
  const Challenge challenge = *it;
  // from_side is the challenger's colour: when it is red, the challenger plays red and the
  // accepting user black, otherwise the other way round.
  User& red = challenge.from_side == Side::kRed ? *other : user;
  User& black = challenge.from_side == Side::kRed ? user : *other;
  if (!StartGameBetween(core, red, black, challenge.base_ms, challenge.increment_ms,
                        challenge.rated)) {
    Send(user, kNoRoomForAGame);
    return;
  }
  // Starting the game took the challenge with the players' others.
}

void Decline(ServerCore& core, User& user, const CommandCall& call) {
  const std::string_view name = call.First();
  User* other = name.empty() ? nullptr : core.FindByName(name);
  // Finds and removes in one step, so every challenge from that user to this one goes. A count
  // above zero also proves that other is not null, which the messages below rely on.
  const size_t removed = std::erase_if(core.challenges, [&](const Challenge& c) {
    return other && c.from == other->id && c.to == user.id;
  });
  if (!removed) {
    Send(user, NoChallengeFrom(name));
    return;
  }
  Send(*other, user.name + " declines your challenge.");
  Send(user, "You decline the challenge of " + other->name + ".");
}

void UserMove(ServerCore& core, User& user, Move move, std::string_view text) {
  LiveGame* game = GameInPlay(core, user);
  if (!game) return;
  // Tested before the turn, so during an absence either kind of move gets this answer and the
  // position stays as it is.
  if (game->absence) {
    Send(user, "The game waits for " + game->absence->name + " to come back.");
    return;
  }
  if (game->SideOf(user) != game->play.ToMove()) {
    Send(user, "It is not your turn.");
    return;
  }
  // Legality is asked of a temporary Position, so the check cannot disturb the game's own.
  // ApplyMove is reached only with a legal move by the side whose turn it is.
  if (!Position(game->play.Pos()).IsLegal(move)) {
    Send(user, "Illegal move: " + std::string(text) + ".");
    return;
  }
  ApplyMove(core, *game, move);
}

void Undo(ServerCore& core, User& user, const CommandCall&) {
  LiveGame* game = GameInPlay(core, user);
  if (!game) return;
  if (game->opponent != Opponent::kEngine) {
    Send(user, "Takebacks are only for games against the engine.");
    return;
  }
  // While the engine thinks, only the user's own last move is there to take back.
  const size_t plies = game->EngineToMove() ? 1 : 2;
  if (game->play.Moves().size() < plies) {
    Send(user, "There is no move of yours to take back.");
    return;
  }
  // The running search belongs to the position about to be taken back, so it is cancelled first. A
  // ticket of 0 means that no search is under way.
  if (game->search_ticket) {
    core.engine.Cancel(game->search_ticket);
    game->search_ticket = 0;
  }
  TakeBackPlies(core, *game, plies, false);
}

void Resign(ServerCore& core, User& user, const CommandCall&) {
  LiveGame* game = GameInPlay(core, user);
  if (!game) return;
  // The win goes to the other side whoever is to move. The result is set on the game before
  // FinishGame deals with it; Draw keeps the same order.
  game->play.End(WinFor(Other(game->PlayerSide(user)), EndReason::kResignation), core.now());
  FinishGame(core, *game);
}

void Draw(ServerCore& core, User& user, const CommandCall&) {
  // Outside a game, "draw" settles a claimable game instead. With nothing to claim it goes on to
  // GameInPlay, which gives the refusal.
  if (!user.playing && user.claimable) {
    EndAbandoned(core, user, false);
    return;
  }
  LiveGame* game = GameInPlay(core, user);
  if (!game) return;
  const Side mine = game->PlayerSide(user);
  if (game->opponent == Opponent::kEngine) {
    const int score = QuiescentScore(game->play.Pos());
    // The score is read as the mover's, so 80 with the user to move is -80 for the engine. The
    // test below uses the size alone: 50 either way is accepted and 51 declined.
    const int engine_view = game->play.ToMove() == game->engine_side ? score : -score;
    // The engine takes a draw only where it sees neither side ahead.
    if (std::abs(engine_view) > 50) {
      Send(user,
           (mine == Side::kRed ? game->header.black : game->header.red) + " declines the draw.");
      return;
    }
  } else if (game->draw_offer != Other(mine)) {
    // Reached when the other side has no offer standing. The offer is recorded even if the
    // opponent cannot be found just now. If the opponent's offer does stand, this branch is
    // skipped and the game ends as agreed below.
    game->draw_offer = mine;
    if (User* other = core.Find(game->UserOf(Other(mine))))
      Send(*other, user.name + " offers a draw; type \"draw\" to agree.");
    Send(user, "You offer a draw.");
    return;
  }
  game->play.End({Winner::kDraw, EndReason::kAgreement}, core.now());
  FinishGame(core, *game);
}

void EndAbandoned(ServerCore& core, User& user, bool win) {
  if (!user.claimable) {
    Send(user, "You have no game to claim.");
    return;
  }
  // A copy, because other refers into it and must outlive the reset of user.claimable below; the
  // callback takes copies of both for the same reason.
  const Claimable claim = *user.claimable;
  const std::string& other = claim.side == Side::kRed ? claim.header.black : claim.header.red;
  // Read again from the database, since the claim may have gone stale after it was noted: the game
  // must still be adjourned under the same record id.
  const std::vector<GameRecord> adjourned = core.Read().AdjournedGamesOf(user.name);
  const auto record = std::find_if(adjourned.begin(), adjourned.end(),
                                   [&](const GameRecord& r) { return r.id == claim.record_id; });
  if (record == adjourned.end()) {
    // Taken up again, or ended some other way, since.
    user.claimable.reset();
    Send(user, "You have no game to claim.");
    return;
  }
  // The claim is kept here, so it can be made later if the opponent leaves again.
  if (core.FindByName(other)) {
    Send(user, other + " is back; type \"resume " + other + "\" to go on with the game.");
    return;
  }
  const GameResult result = win ? WinFor(claim.side, EndReason::kAbandoned)
                                : GameResult{Winner::kDraw, EndReason::kAbandoned};
  // FinishWrite only prepares the two halves, the database write and what follows it; nothing is
  // stored until WriteFor takes them at the end.
  auto [write, then] =
      FinishWrite(core, *record, claim.header.number, claim.rated, result,
                  [&core, id = user.id, claim, other, result](const base::Status& saved) {
                    User* user = core.Find(id);
                    if (!user) return;
                    if (!saved) {
                      // Still adjourned: the claim may be made again.
                      Send(*user, SaveFailed(claim.header.number, saved.Failure()));
                      return;
                    }
                    // Cleared only when the result is saved, so a failed write leaves the claim in
                    // place.
                    user->claimable.reset();
                    Send(*user, "Your game with " + other + " is over: " + ResultText(result));
                  });
  WriteFor(core, {user.id}, std::move(write), std::move(then));
}

void Claim(ServerCore& core, User& user, const CommandCall&) {
  EndAbandoned(core, user, true);
}

}  // namespace qsrv

namespace qsrv {

void Resume(ServerCore& core, User& user, const CommandCall& call) {
  if (call.args.size() > 1) {
    Send(user, UsageLine(call.command));
    return;
  }
  if (RefuseIfPlaying(user)) return;
  std::string other;
  // ResumeGame fills in other, the opponent's name, for the messages below. The case without a
  // game uses the typed name instead, as there is no record to take one from. On kNone nothing is
  // added here.
  switch (ResumeGame(core, user, call.First(), other)) {
    case ResumeRefusal::kNone:
      break;
    case ResumeRefusal::kNoGame:
      Send(user, call.args.empty() ? std::string("You have no adjourned game.")
                                   : "You have no adjourned game with " + call.args[0] + ".");
      break;
    case ResumeRefusal::kOpponentAway:
      Send(user, "Your adjourned game with " + other + " goes on when " + other + " is here.");
      break;
    case ResumeRefusal::kOpponentPlaying:
      Send(user, other + " is playing a game now.");
      break;
    case ResumeRefusal::kNoNumber:
      Send(user, kNoRoomForAGame);
      break;
    case ResumeRefusal::kDamaged:
      Send(user, "The record of your game with " + other + " is damaged; it cannot go on.");
      break;
  }
}

}  // namespace qsrv
