#include "board/clienaux.h"
