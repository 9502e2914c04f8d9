/*
 * Defines the one counter that the header's inline functions share.
 */
#include "platform/machine/activity.h"

namespace platform {

uint64_t activity_count = 0;

}  // namespace platform
