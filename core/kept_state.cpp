/*
 * Puts three holders of state back to start values; assigning a fresh GameModel frees the old
 * nodes.
 */
#include "core/kept_state.h"

#include "core/password_prompt.h"
#include "core/record.h"
#include "core/user_name.h"

void core::ResetKeptState() {
  shown_game = GameModel{};
  password_prompt::Reset();
  user_name::Reset();
}
