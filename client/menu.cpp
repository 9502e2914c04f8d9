#include "client/menu.h"
