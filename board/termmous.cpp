#include "board/termmous.h"
