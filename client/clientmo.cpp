#include "client/clientmo.h"
