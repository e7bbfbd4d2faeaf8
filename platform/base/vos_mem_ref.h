// Reference counts of the memory blocks the block module hands out.
#pragma once

#include "vos_types.h"

// Adds one reference to the block at `address`: 0 or a failure code.
VosResult VOS_MemRefInc(void* address);
// Reads the block's reference count into *count: 0, or 22 for an address that is no block.
VosResult VOS_MemRefGet(void* address, uint32_t* count);
