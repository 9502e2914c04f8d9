#include "client/newgraph.h"
