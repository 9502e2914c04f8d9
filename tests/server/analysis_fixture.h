// The server's fixture for the analysis tests, with their game: red's chariot walks onto the
// file of black's cannon, which takes it over red's cannon.
#pragma once

#include <utility>

#include "server_fixture.h"

namespace qsrv {

class AnalysisTest : public ServerTest {
 protected:
  static ServerOptions Quick() {
    ServerOptions o = NoExhibitions();
    o.analysis_ms = 100;
    return o;
  }

  // Alice (red) and bob play the game, and alice resigns; what bob was sent is dropped.
  void PlayTheLeftChariot(UserId alice, UserId bob) {
    PlayEachOther(alice, bob);
    for (const auto& [who, move] : {std::pair{alice, "I0-I1"}, std::pair{bob, "H9-G7"},
                                    std::pair{alice, "I1-H1"}, std::pair{bob, "H7-H1"}})
      Say(who, move);
    Say(alice, "resign");
    server_->TakeOutput(bob);
  }

  // The report's line of red's move that leaves the chariot.
  static constexpr const char* kLeftChariot = "2. R1.2 I1-H1";
};

}  // namespace qsrv
