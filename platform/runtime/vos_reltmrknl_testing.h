// Test seam of the relative-timer kernel: moves the kernel tick (for the 2^32 wrap) and
// resets the pending count. Only while no timer is armed: codes are relative to the tick.
#pragma once

#include "vos_types.h"

// 0, or 22 while any bucket holds a node.
VosResult vosRelTmTestingTickSet(uint32_t tick);
