#include "game/review.h"
