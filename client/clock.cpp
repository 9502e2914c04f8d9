#include "client/clock.h"
