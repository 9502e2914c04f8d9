#include "client/colors.h"
