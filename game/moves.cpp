#include "game/moves.h"
