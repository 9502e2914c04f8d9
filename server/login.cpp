#include "server/login.h"

#include <cstdio>
#include <utility>

#include "base/text.h"
#include "server/adjourn.h"
#include "server/club_members.h"
#include "server/info_commands.h"
#include "server/shown_game.h"
#include "server/store/accounts.h"
#include "server/text.h"

namespace qsrv {
namespace {

void Greet(User& user) {
  Send(user, "Welcome to qsrv, " + user.name + ".");
  Send(user, "Type \"help\" for the commands; \"play\" starts a game against the engine.");
}

void LogIn(ServerCore& core, User& user, std::string name, const Account* account) {
  core.NameUser(user, std::move(name));
  if (core.options.idle_ms > 0) core.WakeAt(core.now() + core.options.idle_ms, user.id);
  user.registered = account != nullptr;
  user.rating = account ? account->rating : kUserRating;
  user.account = {};  // the hash is not kept past its use
  if (user.mode_after_login) user.mode = *user.mode_after_login;
  user.mode_after_login.reset();
  RecallShownGame(core, user);
  JoinClub(core, user);
  Greet(user);
  if (LiveGame* game = core.GameAwaiting(user.name))
    ComeBack(core, *game, user);
  else
    TellAdjourned(core, user);
}

std::string AlreadyHere(std::string_view name) {
  return std::string(name) + " is already here; choose another name.";
}

// The job goes to the worker; the user's lines wait for its answer, and the time the worker
// takes to get to it is not counted against the user's login time.
void SubmitPassword(ServerCore& core, User& user, PasswordJob job) {
  user.hashing = true;
  user.hashing_since_ms = core.now();
  core.passwords.Submit(std::move(job));
}

void GivePassword(ServerCore& core, User& user, std::string_view password) {
  if (password.empty()) return;
  SubmitPassword(core, user,
                 {user.id, user.account.password_hash, std::string(password), user.address});
}

// A registered user's current password, asked before its password is changed.
void CurrentPasswordChecked(ServerCore& core, User& user, bool matches) {
  std::optional<std::string> new_password = std::exchange(user.new_password, std::nullopt);
  if (!matches || !new_password) {
    Send(user, "Wrong password; the password is not changed.");
    user.held_until_ms = core.now() + kWrongPasswordWaitMs;
    core.WakeAt(user.held_until_ms, user.id);
    return;
  }
  SubmitPassword(core, user, {user.id, std::nullopt, std::move(*new_password), user.address});
}

void PasswordChecked(ServerCore& core, User& user, bool matches) {
  if (!matches) {
    ++user.wrong_passwords;
    user.held_until_ms = core.now() + kWrongPasswordWaitMs;
    core.WakeAt(user.held_until_ms, user.id);
    return;
  }
  const Account account = user.account;
  user.login_step = LoginStep::kName;
  // Someone else gave the password meanwhile.
  if (core.FindByName(account.name)) {
    Send(user, AlreadyHere(account.name));
    return;
  }
  LogIn(core, user, account.name, &account);
}

// The user's password job is answered (and a new hash written): its lines go on, unless the
// answer asked for another job.
void StopHashing(ServerCore& core, User& user) {
  user.hashing = false;
  user.MarkReady();
  user.hashing_waited_ms += core.now() - user.hashing_since_ms;
  // The login time, stopped while the worker had the password, runs on.
  if (core.options.login_ms > 0 && !user.logged_in)
    core.WakeAt(user.connected_ms + user.hashing_waited_ms + core.options.login_ms, user.id);
}

void AskAgain(User& user) {
  user.wants_prompt = true;
  if (!user.logged_in && !user.Held()) AskLogin(user);
}

// A new password's hash written, or not.
void PasswordSet(User& user, const base::Status& set) {
  if (!set) {
    std::fprintf(stderr, "qsrv: database: %s's password could not be set: %s\n", user.name.c_str(),
                 set.Failure().message.c_str());
    Send(user, "The password could not be set; try again later.");
  } else if (user.registered) {
    Send(user, "Your password is changed.");
  } else {
    user.registered = true;
    Send(user,
         user.name + " is registered: logging in with it asks for this password from now on.");
  }
}

// One password job's answer for its user. A new hash is written before the user is answered;
// its lines wait for that as they waited for the hash.
void PasswordResult(ServerCore& core, const PasswordDone& done) {
  User* user = core.Find(done.user);
  if (!user || user->closing) return;
  if (!done.checked && done.hash) {
    core.saves.writer.Queue([name = user->name, hash = *done.hash, rating = user->rating](
                                Database& db) { return db.SetPassword(name, hash, rating); },
                            [&core, id = user->id](const base::Status& set) {
                              User* user = core.Find(id);
                              if (!user || user->closing) return;
                              StopHashing(core, *user);
                              PasswordSet(*user, set);
                              AskAgain(*user);
                            });
    return;
  }
  StopHashing(core, *user);
  if (done.checked && user->logged_in)
    CurrentPasswordChecked(core, *user, done.matches);
  else if (done.checked)
    PasswordChecked(core, *user, done.matches);
  else
    PasswordSet(*user, base::Error{"no memory to hash a password"});
  AskAgain(*user);
}

}  // namespace

void Password(ServerCore& core, User& user, const CommandCall& call) {
  if (call.args.size() != 1) {
    Send(user, UsageLine(call.command));
    return;
  }
  if (!IsValidPassword(call.args[0])) {
    Send(user, "A password is " + std::to_string(kMinPasswordLength) + " to " +
                   std::to_string(kMaxPasswordLength) + " characters without blanks.");
    return;
  }
  // Whoever finds a session left open must not take the account with it.
  if (user.registered) {
    user.new_password = call.args[0];
    return;
  }
  SubmitPassword(core, user, {user.id, std::nullopt, call.args[0], user.address});
}

void CurrentPasswordLine(ServerCore& core, User& user, std::string_view line) {
  const std::string_view password = base::Trim(line);
  const std::optional<Account> account = core.Read().FindAccount(user.name);
  if (password.empty() || !account) {
    user.new_password.reset();
    Send(user, "The password is not changed.");
    return;
  }
  SubmitPassword(core, user,
                 {user.id, account->password_hash, std::string(password), user.address});
}

void TakePasswordResults(ServerCore& core) {
  // A current password checked submits the new one's hash, which may be done at once.
  for (std::vector<PasswordDone> taken; !(taken = core.passwords.Take()).empty();)
    for (PasswordDone& done : taken) PasswordResult(core, done);
}

void AskLogin(User& user) {
  // Asked again until a name is taken; "login: " stands in for the prompt.
  if (user.at_prompt) user.out += "\r\n";
  user.out += user.login_step == LoginStep::kPassword ? kPasswordPrompt : "login: ";
  user.at_prompt = true;
  user.wants_prompt = false;
  user.MarkReady();
}

void GiveName(ServerCore& core, User& user, std::string_view name) {
  if (!IsValidUserName(name)) {
    Send(user, "A name is 1 to 10 letters, digits or underscores.");
    return;
  }
  if (core.FindByName(name)) {
    Send(user, AlreadyHere(name));
    return;
  }
  if (auto account = core.Read().FindAccount(name)) {
    if (core.Read().IsBanned(account->name)) {
      Send(user, account->name + " is banned from this server.");
      return;
    }
    user.account = std::move(*account);
    user.login_step = LoginStep::kPassword;
    return;
  }
  // A guest's name waits for its player only from the address the player left from.
  if (const LiveGame* game = core.GameAwaiting(name);
      game && game->absence->address != user.address) {
    Send(user,
         std::string(name) + " has a game waiting for them to come back; choose another name.");
    return;
  }
  LogIn(core, user, std::string(name), nullptr);
}

bool LoginLine(ServerCore& core, User& user, std::string_view line) {
  // What a client sends as it connects, before or after the name: never a name or password.
  if (const auto mode = ModeSetting(line)) {
    user.mode_after_login = *mode;
    return false;
  }
  if (user.login_step == LoginStep::kPassword)
    GivePassword(core, user, base::Trim(line));
  else
    GiveName(core, user, base::Trim(line));
  return true;
}

void EndPasswordWait(User& user, int64_t now_ms) {
  if (!user.held_until_ms || now_ms < user.held_until_ms || user.closing) return;
  user.held_until_ms = 0;
  user.MarkReady();
  if (user.logged_in) {  // after a wrong current password
    user.wants_prompt = true;
    return;
  }
  if (user.wrong_passwords >= kPasswordTries) {
    Send(user, "Wrong password; the connection is closed.");
    // What it sent meanwhile is not for anyone to carry out.
    Close(user);
  } else {
    Send(user, "Wrong password.");
    AskLogin(user);
  }
}

}  // namespace qsrv
