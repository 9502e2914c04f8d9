// The server's tests with accounts: names registered and logged in with their passwords, and
// users who leave, on the fixture's server.
#pragma once

#include <string>
#include <vector>

#include "tests/server/server_fixture.h"

namespace qsrv {

class AccountsTest : public ServerTest {
 protected:
  // Logs the name in with the password; what it was sent is dropped.
  UserId LogIn(const std::string& name, const std::string& password,
               const std::string& address = {}) {
    const UserId id = server_->Connect(std::nullopt, address);
    server_->TakeOutput(id);
    Say(id, name);
    login_answer_ = Say(id, password);
    names_[id] = name;
    return id;
  }
  UserId Register(const std::string& name, const std::string& password) {
    const UserId id = Join(name);
    Say(id, "password " + password);
    return id;
  }
  void Leave(UserId id) {
    Say(id, "quit");
    server_->Disconnect(id);
  }
  // A line starting with the prefix, or "" when none came.
  static std::string LineStarting(const std::vector<std::string>& lines,
                                  const std::string& prefix) {
    for (const std::string& line : lines)
      if (line.starts_with(prefix)) return line;
    return "";
  }

  std::string login_answer_;  // the last LogIn's answer to the password
};

}  // namespace qsrv
