/*
 * Keeps order among users: personal ignore lists, and the administrators' announcements, kicks,
 * bans and mutes. The orders aimed at one name pass through OrderedName, which settles permission,
 * form and self-reference before anything changes. The three kinds of state are kept differently:
 * an ignore takes effect in memory at once and is written afterwards, a ban acts only when its
 * write has succeeded, and a mute stays in core.muted alone. Names are lowercased before they
 * enter or are looked up in the ignore and mute sets, so every new use of those sets must do the
 * same. Database callbacks carry a user's id and look the user up again.
 */
#include "server/order_commands.h"

#include "base/text.h"
#include "server/club_members.h"
#include "server/game_record.h"
#include "server/text.h"

namespace qsrv {
namespace {

// A change that holds for this run, written for later: the user is told if the database did
// not take it.
void KeepForLater(ServerCore& core, const User& user, StoreWriter::Write write) {
  // The id is captured, not the User, because the user may have left before the write is done;
  // then nobody is told. Success stays silent, since the command has already given its answer. A
  // failure does not undo the change in memory.
  core.saves.writer.Queue(std::move(write), [&core, id = user.id](const base::Status& kept) {
    User* user = core.Find(id);
    if (user && !kept)
      Send(*user, kept.Failure().disk_full ? "That is not kept for later: the disk is full."
                                           : "That is not kept for later: the database failed.");
  });
}

// A ban set or lifted; `done` is told once it is kept, `failed` if it could not be.
void KeepBan(ServerCore& core, const User& user, const std::string& name, bool banned,
             std::function<void(User&)> done, std::string failed) {
  // The name is copied into the write, which may run after the caller's string is gone. Nothing is
  // answered here; the callback below does that once the outcome is known.
  WriteFor(
      core, {user.id}, [name, banned](Database& db) { return db.SetBanned(name, banned); },
      [&core, id = user.id, done = std::move(done), failed](const base::Status& kept) {
        User* user = core.Find(id);
        if (!user) return;
        if (kept)
          done(*user);
        else
          Send(*user, failed);
      });
}

// The one name the command takes; none, after telling the user the usage, otherwise.
std::optional<std::string> NameArgument(User& user, const CommandCall& call) {
  // A caller that gets a name back can count on its being well formed, though not on any user or
  // account having it. On none, the caller just returns, as the answer has been sent.
  if (call.args.size() == 1 && IsValidUserName(call.args[0])) return call.args[0];
  Send(user, UsageLine(call.command));
  return std::nullopt;
}

// An administrator's command about another name: the name, unless the user may not or named
// itself.
std::optional<std::string> OrderedName(User& user, const CommandCall& call) {
  // Permission comes first, so someone who is no administrator gets that refusal and not the usage
  // line.
  if (RefuseIfNotAdmin(user, call.command.name)) return std::nullopt;
  auto name = NameArgument(user, call);
  // Compared in lowercase, so "Anna" cannot get round the check by typing "ANNA". An empty result
  // skips the test, because NameArgument has then already answered.
  if (name && base::Lower(*name) == base::Lower(user.name)) {
    Send(user, "Not yourself.");
    return std::nullopt;
  }
  return name;
}

void SendAway(User& user) {
  // The reason has to go out before the connection is closed.
  Send(user, "An administrator has closed your connection.");
  Close(user);
}

}  // namespace

void Ignore(ServerCore& core, User& user, const CommandCall& call) {
  // Without a name the command lists instead of adding; the list shows the lowercase forms that
  // the set holds.
  if (call.args.empty()) {
    std::string names;
    for (const std::string& name : user.ignoring) names += (names.empty() ? "" : ", ") + name;
    SendListed(user, names.empty() ? "You ignore nobody." : "You ignore: " + names, 4);
    return;
  }
  const auto name = NameArgument(user, call);
  if (!name) return;
  const std::string lower = base::Lower(*name);
  if (lower == base::Lower(user.name)) {
    Send(user, "You cannot ignore yourself.");
    return;
  }
  // The limit applies to new names only. With 50 stored, naming one of them again passes and
  // changes nothing in the set, while a 51st is refused.
  if (!user.ignoring.contains(lower) && user.ignoring.size() >= kMaxIgnored) {
    Send(user, "You ignore " + std::to_string(kMaxIgnored) + " names already; unignore one first.");
    return;
  }
  user.ignoring.insert(lower);
  // Only a registered user's list is written; a guest's lasts as long as the User does.
  if (user.registered)
    KeepForLater(core, user, [owner = user.name, name = *name](Database& db) {
      return db.SetIgnored(owner, name, true);
    });
  // What that name has offered already goes too.
  if (const User* other = core.FindByName(*name))
    std::erase_if(core.challenges,
                  [&](const Challenge& c) { return c.from == other->id && c.to == user.id; });
  Send(user, "You ignore " + *name + ": their tells, challenges and kibitzes do not reach you.");
}

void Unignore(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = NameArgument(user, call);
  if (!name) return;
  // The erase is also the test: it returns 0 when the name was not in the set, and then no write
  // is queued.
  if (!user.ignoring.erase(base::Lower(*name))) {
    Send(user, "You do not ignore " + *name + ".");
    return;
  }
  if (user.registered)
    KeepForLater(core, user, [owner = user.name, name = *name](Database& db) {
      return db.SetIgnored(owner, name, false);
    });
  Send(user, "You no longer ignore " + *name + ".");
}

void Announce(ServerCore& core, User& user, const CommandCall& call) {
  if (RefuseIfNotAdmin(user, call.command.name)) return;
  if (call.rest.empty()) {
    Send(user, UsageLine(call.command));
    return;
  }
  const std::string line = "Announcement from " + user.name + ": " + std::string(call.rest);
  // Connections that have not finished logging in are passed over. The sender is not left out.
  for (auto& [id, other] : core.users)
    if (other->logged_in) SendToListener(core, *other, line);
}

void Kick(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = OrderedName(user, call);
  if (!name) return;
  User* other = core.FindByName(*name);
  if (!other) {
    Send(user, "There is no user named " + *name + ".");
    return;
  }
  SendAway(*other);
  // The name is read after SendAway, so this relies on Close leaving the User object in place for
  // now.
  Send(user, other->name + " is disconnected.");
}

void Ban(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = OrderedName(user, call);
  if (!name) return;
  // Looked up among the accounts, not the users present, so a registered name can be banned while
  // its owner is away. From here on the account's own spelling is used, not the typed one.
  const auto account = core.Read().FindAccount(*name);
  if (!account) {
    Send(user, *name + " is not a registered name; only those can be banned.");
    return;
  }
  KeepBan(
      core, user, account->name, true,
      [&core, name = account->name](User& admin) {
        // Sent away only after the ban is kept, so a failed write leaves the user connected. The
        // user is looked up at that moment, as they may have come or gone during the write.
        if (User* other = core.FindByName(name)) SendAway(*other);
        Send(admin, name + " is banned: the name cannot log in.");
      },
      "The ban could not be kept; try again later.");
}

void Unban(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = OrderedName(user, call);
  if (!name) return;
  // Answers at once when there is nothing to lift, without queuing a write.
  if (!core.Read().IsBanned(*name)) {
    Send(user, *name + " is not banned.");
    return;
  }
  KeepBan(
      core, user, *name, false,
      [name = *name](User& admin) { Send(admin, name + " is no longer banned."); },
      "The ban could not be lifted; try again later.");
}

void Mute(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = OrderedName(user, call);
  if (!name) return;
  // The name need not be online or even exist: the mute waits in the set for whoever comes under
  // it. Muting twice leaves a single entry, so one unmute lifts it.
  core.muted.insert(base::Lower(*name));
  if (User* other = core.FindByName(*name))
    Send(*other, "An administrator has muted you: no tells, kibitzes, whispers or shouts.");
  Send(user, *name + " is muted.");
}

void Unmute(ServerCore& core, User& user, const CommandCall& call) {
  const auto name = OrderedName(user, call);
  if (!name) return;
  // As in Unignore, the erase tells whether there was anything to remove.
  if (!core.muted.erase(base::Lower(*name))) {
    Send(user, *name + " is not muted.");
    return;
  }
  if (User* other = core.FindByName(*name)) Send(*other, "You may speak again.");
  Send(user, *name + " is no longer muted.");
}

}  // namespace qsrv
