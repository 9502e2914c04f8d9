#include "board/graph2.h"
