#include "game/graph.h"
