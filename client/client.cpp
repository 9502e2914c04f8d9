#include "client/client.h"

// Client mode is not there yet: F2 comes straight back to terminal mode.
void Client() {}
