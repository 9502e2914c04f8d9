#include "server/login.h"

#include "base/text.h"
#include "server/adjourn.h"
#include "server/info_commands.h"
#include "server/store/accounts.h"
#include "server/text.h"

namespace qsrv {
namespace {

void Greet(User& user) {
  Send(user, "Welcome to qsrv, " + user.name + ".");
  Send(user, "Type \"help\" for the commands; \"play\" starts a game against the engine.");
}

void LogIn(ServerCore& core, User& user, std::string name, const Account* account) {
  user.name = std::move(name);
  user.logged_in = true;
  user.registered = account != nullptr;
  user.rating = account ? account->rating : kUserRating;
  user.account = {};  // the hash is not kept past its use
  if (user.mode_after_login) user.mode = *user.mode_after_login;
  user.mode_after_login.reset();
  Greet(user);
  if (LiveGame* game = core.GameAwaiting(user.name))
    ComeBack(core, *game, user);
  else
    TellAdjourned(core, user);
}

std::string AlreadyHere(std::string_view name) {
  return std::string(name) + " is already here; choose another name.";
}

void GivePassword(ServerCore& core, User& user, std::string_view password) {
  if (password.empty()) return;
  user.hashing = true;
  core.passwords.Submit({user.id, user.account.password_hash, std::string(password)});
}

void PasswordChecked(ServerCore& core, User& user, bool matches) {
  if (!matches) {
    ++user.wrong_passwords;
    user.held_until_ms = core.now() + kWrongPasswordWaitMs;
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
  user.hashing = true;
  core.passwords.Submit({user.id, std::nullopt, call.args[0]});
}

void TakePasswordResults(ServerCore& core) {
  for (PasswordDone& done : core.passwords.Take()) {
    User* user = core.Find(done.user);
    if (!user || user->closing) continue;
    user->hashing = false;
    if (done.checked) {
      PasswordChecked(core, *user, done.matches);
    } else if (!done.hash || !core.db.SetPassword(user->name, *done.hash, user->rating)) {
      Send(*user, "The password could not be set; try again later.");
    } else if (user->registered) {
      Send(*user, "Your password is changed.");
    } else {
      user->registered = true;
      Send(*user,
           user->name + " is registered: logging in with it asks for this password from now on.");
    }
    user->wants_prompt = true;
    if (!user->logged_in && !user->Held()) AskLogin(*user);
  }
}

void AskLogin(User& user) {
  // Asked again until a name is taken; "login: " stands in for the prompt.
  if (user.at_prompt) user.out += "\r\n";
  user.out += user.login_step == LoginStep::kPassword ? kPasswordPrompt : "login: ";
  user.at_prompt = true;
  user.wants_prompt = false;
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
  if (auto account = core.db.FindAccount(name)) {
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

void LoginLine(ServerCore& core, User& user, std::string_view line) {
  // What a client sends as it connects, before or after the name: never a name or password.
  if (const auto mode = ModeSetting(line)) {
    user.mode_after_login = *mode;
    return;
  }
  if (user.login_step == LoginStep::kPassword)
    GivePassword(core, user, base::Trim(line));
  else
    GiveName(core, user, base::Trim(line));
}

void EndPasswordWaits(ServerCore& core, int64_t now_ms) {
  for (auto& [id, user] : core.users) {
    if (!user->held_until_ms || now_ms < user->held_until_ms || user->closing) continue;
    user->held_until_ms = 0;
    if (user->wrong_passwords >= kPasswordTries) {
      Send(*user, "Wrong password; the connection is closed.");
      user->closing = true;
    } else {
      Send(*user, "Wrong password.");
      AskLogin(*user);
    }
  }
}

}  // namespace qsrv
