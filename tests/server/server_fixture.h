// The server driven through its byte interface, as its tests use it: users joined by name,
// lines said and answered, a clock moved by hand (engine searches still take real, short time).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/server_line.h"
#include "server/rules/pgn.h"
#include "server/server.h"
#include "server/store/database.h"

namespace qsrv {

class ServerTest : public ::testing::Test {
 protected:
  // A new server in place of the last one: on the test's database, when one is given, with the
  // test's engine pool (which must outlive the server), when one is given, and written on a
  // thread of its own when there is a wake.
  void Start(ServerOptions options = NoExhibitions(),
             std::vector<StoredGame> stored = ReadPgn(BuiltInGames()).games, Database* db = nullptr,
             EngineService* engine = nullptr, std::function<void()> wake = {}) {
    server_.reset();
    server_ = std::make_unique<Server>(
        options, std::move(stored), [this] { return now_; }, engine ? *engine : engine_, db,
        std::move(wake));
  }

  // Hashing at the least cost, so that tests of many logins stay fast.
  static ServerOptions NoExhibitions() {
    ServerOptions o;
    o.exhibitions = 0;
    o.password_cost = PasswordCost::kLeast;
    return o;
  }

  UserId Join(const std::string& name) {
    const UserId id = server_->Connect(name);
    server_->TakeOutput(id);
    names_[id] = name;
    return id;
  }

  // red challenges black on the given terms, black accepts; what they were sent is dropped.
  void PlayEachOther(UserId red, UserId black, const std::string& terms = "") {
    Say(red, "match " + names_[black] + (terms.empty() ? "" : " " + terms));
    Say(black, "accept " + names_[red]);
    server_->TakeOutput(red);
  }

  using Text = std::vector<std::string>;

  std::vector<std::string> SayLines(UserId id, const std::string& text) {
    return Lines(Say(id, text));
  }

  std::string Say(UserId id, const std::string& text) {
    server_->Receive(id, text + "\r");
    return server_->TakeOutput(id);
  }

  // The lines of some output, prompts left out; each is checked to fit the client.
  static std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
      const std::string line = out.substr(start, end - start);
      EXPECT_TRUE(KeptWhole(ReadServerLine(line.c_str()), line.size())) << line;
      if (!line.empty() && line != "QSRV% ") lines.push_back(line);
    }
    return lines;
  }

  // Ticks until the user has been sent a line starting with the prefix; everything sent
  // meanwhile is returned.
  std::string WaitFor(UserId id, const std::string& prefix) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      server_->Tick();
      seen += server_->TakeOutput(id);
      for (const std::string& line : Lines(seen))
        if (line.starts_with(prefix)) return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no line starting with \"" << prefix << "\"; got: " << seen;
    return seen;
  }

  int64_t now_ = 5'000'000;
  std::map<UserId, std::string> names_;
  EngineService engine_;
  std::unique_ptr<Server> server_;
};

}  // namespace qsrv
