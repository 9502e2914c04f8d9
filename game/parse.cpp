#include "game/parse.h"
