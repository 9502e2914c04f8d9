#include "client/window.h"
