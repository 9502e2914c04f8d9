#include "board/mouseaux.h"
