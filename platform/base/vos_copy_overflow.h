// The copy-overflow protocol shared by the size-limited copy, move, fill and concatenate
// functions: when the bytes needed do not fit the destination size the caller gave, the
// copy-overflow hook (slot 6) decides how much may be written.
#pragma once

#include "vos_types.h"

// Returns false when the hook refuses (the caller then touches nothing and fails);
// otherwise *operateOn is the number of bytes the caller operates on:
// min(needed, granted), where granted is the hook's answer, or destSize without a hook.
bool vosCopyOverflowGrant(const void* entry, void* dest, uint32_t destSize, uint32_t needed, uint32_t* operateOn);
