/*
 * Finds users and games, and queues text for users. Nothing is written to a connection here: Send
 * appends to the user's output and lists the user in the roster for the connections' loop.
 * Broadcast reaches its audience through Find, so ids with no user behind them are skipped.
 * Lookups by name use lower-case keys, which NameUser keeps in step.
 */
#include "server/server_state.h"

#include "base/text.h"
#include "server/text.h"

namespace qsrv {

std::optional<Side> LiveGame::SideOf(const User& user) const {
  if (red_user == user.id) return Side::kRed;
  if (black_user == user.id) return Side::kBlack;
  return std::nullopt;
}

User* ServerCore::Find(UserId id) {
  const auto it = users_by_id.find(id);
  return it == users_by_id.end() ? nullptr : it->second;
}

User* ServerCore::FindByName(std::string_view name) {
  const auto it = users_by_name.find(base::Lower(name));
  return it == users_by_name.end() ? nullptr : it->second;
}

void ServerCore::NameUser(User& user, std::string name) {
  // The old key comes from the old name, so it must go before the name is replaced, or a renamed
  // user would still be found under both.
  if (user.logged_in) users_by_name.erase(base::Lower(user.name));
  user.name = std::move(name);
  user.logged_in = true;
  users_by_name[base::Lower(user.name)] = &user;
}

void Close(User& user) {
  // Counted on the first call only, so closing a user twice does not upset the roster's count.
  if (!user.closing && user.roster) ++user.roster->closing;
  user.closing = true;
  user.waiting.clear();
  user.MarkReady();
}

LiveGame* ServerCore::FindGame(int number) {
  const auto it = games.find(number);
  return it == games.end() ? nullptr : it->second.get();
}

LiveGame* ServerCore::GameAwaiting(std::string_view name) {
  const std::string lower = base::Lower(name);
  for (auto& [number, game] : games)
    if (game->absence && base::Lower(game->absence->name) == lower) return game.get();
  return nullptr;
}

std::vector<User*> ServerCore::Audience(const LiveGame& game) {
  std::vector<User*> audience;
  // A side without a user has id 0, which Find does not match, since user ids start at 1.
  for (UserId id : {game.red_user, game.black_user})
    if (User* user = Find(id)) audience.push_back(user);
  for (UserId id : game.observers)
    if (User* user = Find(id)) audience.push_back(user);
  return audience;
}

void ServerCore::Broadcast(LiveGame& game, std::string_view line) {
  for (User* user : Audience(game)) Send(*user, line);
}

void Send(User& user, std::string_view line) {
  if (user.at_prompt) user.out += "\r\n";
  user.at_prompt = false;
  // Text a user chose (a tell, an echoed command) must not become a game line where the
  // client cuts a long line, so the server cuts it first and marks the pieces.
  for (const std::string& piece : CutForClient(line)) {
    user.out += piece;
    user.out += "\r\n";
  }
  user.wants_prompt = true;
  user.MarkReady();
}

void SendListed(User& user, std::string_view line, size_t indent) {
  if (user.mode != Mode::kClient) {
    Send(user, line);
    return;
  }
  for (const std::string& row : WrapForPane(line, indent)) Send(user, row);
}

bool SendFromUser(ServerCore& core, User& from, User& to, std::string_view line,
                  std::string_view what) {
  // The new line's own length is not counted: with 8192 bytes pending it is still queued, with
  // 8193 it is refused.
  if (to.out.size() + core.unsent(to.id) > kMaxUnsentForOthers) {
    Send(from,
         to.name + " is not reading at the moment; your " + std::string(what) + " was not sent.");
    return false;
  }
  Send(to, line);
  return true;
}

}  // namespace qsrv
