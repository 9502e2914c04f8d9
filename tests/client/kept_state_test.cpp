// The one list of the state client mode keeps: after a run has changed every part of it,
// ResetKeptState gives back exactly what the program started with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/client_mode.h"
#include "client/kept_state.h"
#include "client/line_collector.h"
#include "core/record.h"
#include "core/user_name.h"
#include "game/clock.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "input/client_keys.h"
#include "input/mouse_entry.h"
#include "input/pick.h"
#include "input/toggles.h"
#include "screen/board_drawing.h"
#include "screen/panes.h"

namespace {

// Snapshots the client's global state as one comparable value: Now copies the globals into a
// KeptState, an environment stores such a copy in at_start before the first test, and the test
// alters the globals, calls ResetKeptState and compares a fresh copy with the stored one. A new
// piece of kept state needs a member here, its value at the same place in Now, and a changed value
// in the test, or its reset goes unchecked.
struct KeptState {
  std::string board;
  bool has_record;
  int16_t red_bottom, rty, bty;
  int64_t current_game;
  int16_t look_game, red_to_move, redtime, blacktime;
  int32_t current_time, prev_time;
  bool clock_shown;
  int16_t coord_on, bell_on, mouse_follow;
  void (*bell)();
  void (*mouse_action)(int16_t, int16_t, int16_t);
  std::string move_string;
  int16_t board_x, board_y;
  int16_t typed, pool_x, pool_y;
  int16_t collected;
  bool continued;
  int16_t comm_y, tw, th;
  int16_t (*mouse_action_of_loop)();
  int16_t exit_to_term;

  // Compares member by member; the function pointers are equal only when they point to the same
  // function.
  bool operator==(const KeptState&) const = default;
};

// The values are matched to members by position, and many neighbours share a type, so two swapped
// entries would still compile. The board is copied with its full size, zero bytes included, while
// move_string is copied only up to its terminator.
KeptState Now() {
  return {std::string(&board.array[0][0], sizeof board.array),
          gamehd != nullptr,
          red_bottom,
          rty,
          bty,
          current_game,
          look_game,
          red_to_move,
          redtime,
          blacktime,
          current_time,
          prev_time,
          clock_shown,
          CoordOn,
          BellOn,
          mouse_follow,
          pBell,
          pMouseAction,
          move_string,
          board_x,
          board_y,
          client_line::cnt,
          client_line::pool_x,
          client_line::pool_y,
          collector::cnt,
          collector::continued,
          comm_y,
          tw,
          th,
          mouseptr,
          exit_to_term};
}

// Taken before any test runs: the state of a program that has just started.
KeptState at_start;

// SetUp runs after static initialization has finished, so the snapshot does not depend on the
// order in which globals are initialized.
class AtStart : public ::testing::Environment {
 public:
  void SetUp() override { at_start = Now(); }
};
// GoogleTest takes ownership of the environment, so it must not be deleted here.
const auto* const kAtStart = ::testing::AddGlobalTestEnvironment(new AtStart);

TEST(KeptStateTest, ResetGivesBackWhatTheProgramStartedWith) {
  // Everything changed, as a long visit to client mode would leave it.
  CreateGameNode();
  AddGameNode("H2-E2");
  board.array[0][0] = '.';
  red_bottom = 0;
  rty = 7;
  bty = 445;
  current_game = 12;
  look_game = 1;
  red_to_move = 1;
  redtime = 100;
  blacktime = 200;
  current_time = prev_time = 5000;
  clock_shown = false;
  CoordOn = 1;
  BellOn = 0;
  pBell = Mute;
  mouse_follow = 0;
  pMouseAction = MouseStay;
  std::strcpy(move_string, "A3-");
  board_x = 'C';
  board_y = 4;
  client_line::cnt = 5;
  client_line::pool_x = 40;
  client_line::pool_y = 2;
  collector::cnt = 17;
  collector::continued = true;
  comm_y = 24;
  tw = 11;
  th = 13;
  mouseptr = HandleMouse;
  exit_to_term = 1;
  // The prompt comes before the typed line because a name counts only as the answer to a login
  // prompt.
  user_name::NoteReceived("login: ");
  user_name::LineSent("bob");
  // One differing member is enough to pass this, so it does not prove that each assignment above
  // changed something.
  ASSERT_FALSE(Now() == at_start);
  // Without this, the last check could pass although no name had ever been taken.
  ASSERT_TRUE(user_name::Is("bob"));

  ResetKeptState();
  EXPECT_TRUE(Now() == at_start);
  // Checked apart because the snapshot holds only whether gamehd is set, not gameptr.
  EXPECT_EQ(gameptr, nullptr);
  EXPECT_FALSE(user_name::Is("bob"));
}

}  // namespace
