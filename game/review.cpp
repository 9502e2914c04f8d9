#include "game/review.h"

#include "core/record.h"
#include "game/line_parse.h"
#include "game/moves.h"
#include "mouse/mouse.h"
#include "platform/console/keyboard.h"
#include "platform/machine/host.h"
#include "screen/board_drawing.h"
#include "screen/layout.h"
#include "screen/review_banner.h"

namespace {

// Stepping never changes the record, only which of its positions is shown.
void StepForwards() {
  if (gameptr == nullptr || gameptr->next == nullptr) return;
  gameptr = gameptr->next;
  MovePiece(gameptr);
}

void StepBackwards() {
  if (gameptr == nullptr || gameptr->prev == nullptr) return;  // the head carries no move
  BackMovePiece(gameptr);
  gameptr = gameptr->prev;
}

}  // namespace

void ReviewGame() {
  // Without a record there is nothing to walk, and a loop waiting for a press would only hold up
  // the line.
  if (gameptr == nullptr) return;
  const ReviewBanner banner = ShowReviewBanner();

  // Nothing but the mouse is read here: received bytes wait in the serial ring, keys in the
  // keyboard buffer. A quit request (the window closed, a signal) must not be stuck behind it, and
  // nor must a key pressed meanwhile: it ends review mode where it stands and is then read as any
  // key of client mode is, so that ESC still leaves and a script's key is not waited on for ever.
  const int keys_at_start = platform::KeysQueued();
  while (!platform::QuitRequested() && platform::KeysQueued() <= keys_at_start) {
    mouse.GetEvent();
    if (mouse.Pressed(LEFTBUTTON)) {
      if (gameptr->next == nullptr) break;
      StepForwards();
    }
    if (mouse.Pressed(RIGHTBUTTON)) StepBackwards();
  }

  RemoveReviewBanner(banner);
}

void LookGame(int16_t button) {
  if (button == LEFTBUTTON) {
    StepForwards();
  } else if (button == RIGHTBUTTON) {
    StepBackwards();
  }
}

void EndLook() {
  if (BringBackShownGame()) return;
  board = BDconst;
  RedrawBoardWin();
  red_bottom = 1;
  bty = kRedTopY;
  rty = kRedBottomY;
  look_game = 0;
  ClearGameNode();
  // The player lines and the game information line are blank now; entering client mode again must
  // not bring back what they showed.
  ForgetShownGame();
}
