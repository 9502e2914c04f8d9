/*
 * Sets up a member's rights and ignores at login, notes the visit at login and on leaving, and
 * answers the checks other commands make before they speak or act. Names are compared in lower
 * case throughout, so the sets of ignored and muted names must hold them that way.
 */
#include "server/club_members.h"

#include <algorithm>
#include <ctime>

#include "base/text.h"
#include "server/store/rating.h"

namespace qsrv {
namespace {

int64_t WallSeconds() {
  return static_cast<int64_t>(std::time(nullptr));
}

// A visit that could not be noted is counted with the failed writes; no one is to be told.
void NoteSeen(ServerCore& core, const User& user) {
  // The job holds its own copies, so it needs nothing of the user when it runs, and the time noted
  // is that of the visit, not of the write.
  core.saves.writer.Queue([name = user.name, seconds = WallSeconds()](Database& db) {
    return db.SetLastSeen(name, seconds);
  });
}

}  // namespace

void JoinClub(ServerCore& core, User& user) {
  // Cleared before the test for a registered name, so that a guest ends up with no rights and no
  // ignores.
  user.admin = false;
  user.ignoring.clear();
  if (!user.registered) return;
  if (const auto account = core.Read().FindAccount(user.name))
    user.rated_games = account->rated_games;
  const std::string lower = base::Lower(user.name);
  user.admin = std::any_of(core.options.admins.begin(), core.options.admins.end(),
                           [&](const std::string& admin) { return base::Lower(admin) == lower; });
  for (const std::string& name : core.Read().IgnoredBy(user.name))
    user.ignoring.insert(base::Lower(name));
  NoteSeen(core, user);
}

void LeaveClub(ServerCore& core, User& user) {
  std::erase_if(core.seeks, [&](const Seek& seek) { return seek.from == user.id; });
  // A connection that never finished logging in must not count as a visit of that name.
  if (user.logged_in && user.registered) NoteSeen(core, user);
}

bool Ignores(const User& receiver, const User& sender) {
  return receiver.ignoring.contains(base::Lower(sender.name));
}

bool RefuseIfMuted(ServerCore& core, User& user, std::string_view what) {
  if (!core.muted.contains(base::Lower(user.name))) return false;
  Send(user, "You are muted: you cannot " + std::string(what) + ".");
  return true;
}

bool RefuseIfNotAdmin(User& user, std::string_view command) {
  if (user.admin) return false;
  Send(user, "Only administrators can " + std::string(command) + ".");
  return true;
}

std::string RatingShown(const User& user) {
  return user.registered ? RatingText(user.rating, user.rated_games) : std::to_string(user.rating);
}

void SendToListener(ServerCore& core, User& to, std::string_view line) {
  // The sum is taken without the new line, so a receiver exactly at the limit still gets it.
  if (to.out.size() + core.unsent(to.id) <= kMaxUnsentForOthers) Send(to, line);
}

std::string DateText(int64_t seconds, bool with_time) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  // The longer form takes 20 characters for a four-digit year, and the closing null one more.
  char text[32];
  std::strftime(text, sizeof text, with_time ? "%Y-%m-%d %H:%M UTC" : "%Y-%m-%d", &utc);
  return text;
}

}  // namespace qsrv
