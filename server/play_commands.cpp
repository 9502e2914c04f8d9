#include "server/play_commands.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "server/adjourn.h"
#include "server/engine/search.h"
#include "server/game_record.h"
#include "server/server_games.h"
#include "server/text.h"

namespace qsrv {
namespace {

constexpr std::string_view kNoRoomForAGame = "Every game number is in use; try again later.";

// The game the user plays; none, after telling the user so, when there is none.
LiveGame* GameInPlay(ServerCore& core, User& user) {
  LiveGame* game = core.FindGame(user.playing);
  if (!game) Send(user, "You are not playing a game.");
  return game;
}

// True, after telling the user so, when the user already plays a game: one at a time.
bool RefuseIfPlaying(User& user) {
  if (!user.playing) return false;
  Send(user, "You are already playing game " + std::to_string(user.playing) + ".");
  return true;
}

// The answer when there is no challenge from the name given.
std::string NoChallengeFrom(std::string_view name) {
  return "There is no challenge from " + std::string(name.empty() ? "them" : name) + ".";
}

}  // namespace

void Play(ServerCore& core, User& user, const CommandCall& call) {
  Side user_side = Side::kRed;
  int level = kDefaultLevel;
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
  const int engine_rating = kEngineRating[level - 1];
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
  if (!other || other == &user) {
    Send(user, other ? "You cannot play yourself; \"play\" starts a game against the engine."
                     : "There is no user named " + args[0] + ".");
    return;
  }
  Challenge challenge{user.id, other->id, core.options.base_ms, core.options.increment_ms};
  if (args.size() >= 2) {
    const auto base = ParseMinutes(args[1], kMaxMinutes);
    if (!base) {
      Send(user, "Minutes are a number above 0 and up to " + std::to_string(kMaxMinutes) + ".");
      return;
    }
    challenge.base_ms = *base;
  }
  if (args.size() == 3) {
    const auto increment = ParseInt(args[2], 0, 600);
    if (!increment) {
      Send(user, "The increment is 0 to 600 seconds.");
      return;
    }
    challenge.increment_ms = *increment * 1000LL;
  }
  if (RefuseIfPlaying(user)) return;
  const std::string terms = std::to_string(challenge.base_ms / 1000) + " seconds and " +
                            std::to_string(challenge.increment_ms / 1000) + " seconds a move";
  if (!SendFromUser(core, user, *other,
                    user.name + " challenges you to a game (" + terms + "; " + user.name +
                        " plays red). Type \"accept " + user.name + "\" or \"decline " + user.name +
                        "\".",
                    "challenge"))
    return;
  std::erase_if(core.challenges,
                [&](const Challenge& old) { return old.from == user.id && old.to == other->id; });
  core.challenges.push_back(challenge);
  Send(user, "Challenge sent to " + other->name + " (" + terms + ").");
}

void Accept(ServerCore& core, User& user, const CommandCall& call) {
  const std::string_view name = call.First();
  User* other = name.empty() ? nullptr : core.FindByName(name);
  const auto it = std::find_if(
      core.challenges.begin(), core.challenges.end(),
      [&](const Challenge& c) { return other && c.from == other->id && c.to == user.id; });
  if (it == core.challenges.end()) {
    Send(user, NoChallengeFrom(name));
    return;
  }
  if (RefuseIfPlaying(user)) return;
  if (other->playing) {
    Send(user, other->name + " is playing a game now.");
    return;
  }
  const auto number = NewGameNumber(core);
  if (!number) {
    Send(user, kNoRoomForAGame);
    return;
  }
  const Challenge challenge = *it;
  core.challenges.erase(it);
  auto game =
      std::make_unique<LiveGame>(*number, challenge.base_ms, challenge.increment_ms, core.now());
  game->opponent = Opponent::kUser;
  game->red_user = other->id;
  game->black_user = user.id;
  game->header.red = other->name;
  game->header.black = user.name;
  game->header.red_rating = other->rating;
  game->header.black_rating = user.rating;
  game->rated = other->registered && user.registered;
  StartGame(core, std::move(game));
}

void Decline(ServerCore& core, User& user, const CommandCall& call) {
  const std::string_view name = call.First();
  User* other = name.empty() ? nullptr : core.FindByName(name);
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
  if (game->absence) {
    Send(user, "The game waits for " + game->absence->name + " to come back.");
    return;
  }
  if (game->SideOf(user) != game->play.ToMove()) {
    Send(user, "It is not your turn.");
    return;
  }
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
  if (game->search_ticket) {
    core.engine.Cancel(game->search_ticket);
    game->search_ticket = 0;
  }
  const int64_t now = core.now();
  for (size_t i = 0; i < plies; ++i) {
    game->play.TakeBack(now);
    core.Broadcast(*game, MoveLine(game->header, static_cast<int>(game->play.Moves().size()),
                                   "undo", game->play.RemainingSeconds(Side::kRed, now),
                                   game->play.RemainingSeconds(Side::kBlack, now)));
  }
  RecordMoves(core, *game);
}

void Resign(ServerCore& core, User& user, const CommandCall&) {
  LiveGame* game = GameInPlay(core, user);
  if (!game) return;
  game->play.End(WinFor(Other(game->PlayerSide(user)), EndReason::kResignation), core.now());
  FinishGame(core, *game);
}

void Draw(ServerCore& core, User& user, const CommandCall&) {
  LiveGame* game = GameInPlay(core, user);
  if (!game) return;
  const Side mine = game->PlayerSide(user);
  if (game->opponent == Opponent::kEngine) {
    const int score = QuiescentScore(game->play.Pos());
    const int engine_view = game->play.ToMove() == game->engine_side ? score : -score;
    // The engine takes a draw only where it sees neither side ahead.
    if (std::abs(engine_view) > 50) {
      Send(user,
           (mine == Side::kRed ? game->header.black : game->header.red) + " declines the draw.");
      return;
    }
  } else if (game->draw_offer != Other(mine)) {
    game->draw_offer = mine;
    if (User* other = core.Find(game->UserOf(Other(mine))))
      Send(*other, user.name + " offers a draw; type \"draw\" to agree.");
    Send(user, "You offer a draw.");
    return;
  }
  game->play.End({Winner::kDraw, EndReason::kAgreement}, core.now());
  FinishGame(core, *game);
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
