// What the server has asked the database to write and not yet heard back about: the writer
// (store_writer.h), the numbers of the games' records, given here before they are written, and
// the users' output held back until the writes it tells of are done, so that nobody is shown a
// move, a result or an answer that a crash could still undo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/net/sessions.h"
#include "server/store/database.h"
#include "server/store/store_writer.h"

namespace qsrv {

// Where each user's output waits for writes: what it had been sent when a write was asked for
// goes out once that write is done.
class OutputHolds {
 public:
  // The user's first `size` bytes of output wait for write `write`.
  void Hold(UserId user, size_t size, uint64_t write);
  // How many of the user's `size` bytes may go once the writes up to `done` are done; the
  // holds are moved on past them, as the caller takes them.
  size_t Release(UserId user, size_t size, uint64_t done);
  void Forget(UserId user);
  // The users some of whose output the writes up to `done` let go.
  std::vector<UserId> Released(uint64_t done) const;

 private:
  struct Held {
    size_t size = 0;
    uint64_t write = 0;
  };
  std::map<UserId, std::deque<Held>> holds_;
};

struct Saves {
  // Without a wake the writes are made at once (store_writer.h).
  Saves(Database& db, std::function<void()> wake)
      : writer(db, std::move(wake)), last_record_id(db.LastGameId()) {}

  // The part of the user's output that may go, taken from `out`.
  std::string TakeOutput(UserId user, std::string& out);

  StoreWriter writer;
  int64_t last_record_id;
  OutputHolds holds;
  // The games in play whose last write failed, by their records: their players have been told.
  std::set<int64_t> unsaved;
};

}  // namespace qsrv
