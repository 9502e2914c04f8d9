#include "server/saves.h"

namespace qsrv {

void OutputHolds::Hold(UserId user, size_t size, uint64_t write) {
  std::deque<Held>& held = holds_[user];
  // A later write holds at least as much: the same size is one hold.
  if (!held.empty() && held.back().size == size)
    held.back().write = write;
  else
    held.push_back({size, write});
}

size_t OutputHolds::Release(UserId user, size_t size, uint64_t done) {
  const auto it = holds_.find(user);
  if (it == holds_.end()) return size;
  std::deque<Held>& held = it->second;
  // The writes are done in order: those done are the first holds.
  size_t free = 0;
  while (!held.empty() && held.front().write <= done) {
    free = held.front().size;
    held.pop_front();
  }
  if (held.empty()) {
    holds_.erase(it);
    return size;
  }
  for (Held& h : held) h.size -= free;
  return free;
}

void OutputHolds::Forget(UserId user) {
  holds_.erase(user);
}

std::vector<UserId> OutputHolds::Released(uint64_t done) const {
  std::vector<UserId> users;
  for (const auto& [user, held] : holds_)
    if (!held.empty() && held.front().write <= done) users.push_back(user);
  return users;
}

std::string Saves::TakeOutput(UserId user, std::string& out) {
  const size_t free = holds.Release(user, out.size(), writer.Done());
  std::string taken;
  if (free >= out.size()) {
    taken.swap(out);
  } else {
    taken = out.substr(0, free);
    out.erase(0, free);
  }
  return taken;
}

}  // namespace qsrv
