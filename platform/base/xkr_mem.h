// The module-ID memory interface the rest of the system allocates through.
#pragma once

#include "vos_types.h"

using VosMid = uint32_t;

void* VOS_Malloc(VosMid mid, uint32_t size);
VosResult VOS_Free(void* block);
